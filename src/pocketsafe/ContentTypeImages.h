#pragma once
// The pictures of the file list: one per kind of content, from the icon
// group "content".
#include "pocketsafe/devices/ObjectFormats.h"

#include <QStringList>

// The names of the pictures, in list order: "unknown", "page", "document", ...
const QStringList &ContentTypeImageNames();
// The picture of a content type (its index in that list): images, documents,
// contacts, audio, video and the like have their own; everything else
// (unspecified content included) is "unknown". "page" is not used.
int ContentTypeImage(TContentType Type);
