#!/usr/bin/env python3
"""Builds the icon archives images/<group>-<style>.zip from the SVG sources.

Every group lists its icon names in icons/groups/<group>.txt; the picture of a
name in a style is icons/<style>/<name>.svg. The archives are deflated zip
files with fixed time stamps, so the same sources give the same bytes.
"""
import argparse
import os
import sys
import tempfile
import zipfile


def read_names(path):
    names = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                names.append(line)
    return names


def build(src, out, group, style):
    names = read_names(os.path.join(src, 'groups', group + '.txt'))
    target = os.path.join(out, '%s-%s.zip' % (group, style))
    fd, tmp = tempfile.mkstemp(prefix='.%s-%s.' % (group, style), suffix='.tmp', dir=out)
    os.close(fd)
    try:
        with zipfile.ZipFile(tmp, 'w') as z:
            for name in names:
                svg = os.path.join(src, style, name + '.svg')
                with open(svg, 'rb') as f:
                    data = f.read()
                info = zipfile.ZipInfo(name + '.svg', date_time=(1980, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                z.writestr(info, data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, target)
    except BaseException:
        os.unlink(tmp)
        raise


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument('--src', required=True, help='the icons folder of the sources')
    p.add_argument('--out', required=True, help='the images folder beside the programs')
    p.add_argument('--style', action='append', required=True)
    p.add_argument('groups', nargs='+')
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for style in args.style:
        for group in args.groups:
            try:
                build(args.src, args.out, group, style)
            except OSError as e:
                sys.exit('icon set %s-%s: %s' % (group, style, e))


if __name__ == '__main__':
    main()
