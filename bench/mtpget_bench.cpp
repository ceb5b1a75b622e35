// The practical limit of reading an MTP device: one libmtp session that
// fetches every file of the first device with LIBMTP_Get_File_To_File_Descriptor
// into DEST (file names are the object handles). Prints the seconds of the
// transfers alone, and the bytes.
//
//   bench_mtpget DEST
#include <libmtp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
struct Item {
  uint32_t id;
  uint64_t size;
};

void walk(LIBMTP_mtpdevice_t *d, uint32_t storage, uint32_t parent, std::vector<Item> &out) {
  LIBMTP_file_t *f = LIBMTP_Get_Files_And_Folders(d, storage, parent);
  while (f) {
    if (f->filetype == LIBMTP_FILETYPE_FOLDER) walk(d, storage, f->item_id, out);
    else out.push_back({f->item_id, f->filesize});
    LIBMTP_file_t *next = f->next;
    LIBMTP_destroy_file_t(f);
    f = next;
  }
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  LIBMTP_Init();
  LIBMTP_raw_device_t *raw = nullptr;
  int n = 0;
  if (LIBMTP_Detect_Raw_Devices(&raw, &n) != LIBMTP_ERROR_NONE || n < 1) return 1;
  LIBMTP_mtpdevice_t *d = LIBMTP_Open_Raw_Device_Uncached(&raw[0]);
  if (!d) return 1;
  std::vector<Item> items;
  LIBMTP_Get_Storage(d, LIBMTP_STORAGE_SORTBY_NOTSORTED);
  for (LIBMTP_devicestorage_t *s = d->storage; s; s = s->next) walk(d, s->id, LIBMTP_FILES_AND_FOLDERS_ROOT, items);
  uint64_t bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (const Item &i : items) {
    const std::string name = std::string(argv[1]) + "/" + std::to_string(i.id);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || LIBMTP_Get_File_To_File_Descriptor(d, i.id, fd, nullptr, nullptr) != 0) return 1;
    fdatasync(fd);
    close(fd);
    bytes += i.size;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("result seconds %.3f bytes %llu files %zu\n", secs, static_cast<unsigned long long>(bytes), items.size());
  LIBMTP_Release_Device(d);
  std::free(raw);
  return 0;
}
