#!/usr/bin/env python3
"""Draws the meshes written by `splashbreak-tool extrude` into a PNG for the docs: the generated
mesh shaded, the collision boxes as red edges, and the path's anchors as dots. A small z-buffer
rasteriser with no dependencies beyond the standard library.

usage: render_preview.py MESH.obj COLLIDER.obj PATH.json OUT.png
"""
import json
import math
import struct
import sys
import zlib

W, H = 960, 540


def read_obj(path):
    # OBJ files are right-handed; mirror x back into the game's left-handed world.
    verts, tris = [], []
    for line in open(path):
        p = line.split()
        if not p:
            continue
        if p[0] == 'v':
            verts.append((-float(p[1]), float(p[2]), float(p[3])))
        elif p[0] == 'f':
            idx = [int(c.split('/')[0]) - 1 for c in p[1:]]
            for i in range(1, len(idx) - 1):
                tris.append((idx[0], idx[i], idx[i + 1]))
    return verts, tris


def sub(a, b): return (a[0] - b[0], a[1] - b[1], a[2] - b[2])
def dot(a, b): return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def norm(a):
    m = math.sqrt(dot(a, a)) or 1.0
    return (a[0] / m, a[1] / m, a[2] / m)


class Camera:
    def __init__(self, eye, target):
        self.eye = eye
        self.f = norm(sub(target, eye))
        self.r = norm(cross((0, 1, 0), self.f))  # left-handed: right = up x forward
        self.u = cross(self.f, self.r)
        self.focal = W * 0.75

    def project(self, p):
        d = sub(p, self.eye)
        z = dot(d, self.f)
        if z < 0.1:
            return None
        return (W / 2 + self.focal * dot(d, self.r) / z, H / 2 - self.focal * dot(d, self.u) / z, z)


def main():
    mesh, collider, path_file, out = sys.argv[1:5]
    verts, tris = read_obj(mesh)
    cverts, ctris = read_obj(collider)
    anchors = json.load(open(path_file))['points'][::3]
    xs = [v[0] for v in verts]; zs = [v[2] for v in verts]
    centre = ((min(xs) + max(xs)) / 2, 0.4, (min(zs) + max(zs)) / 2)
    cam = Camera((centre[0] - 3, 13, centre[2] - 22), (centre[0], 0, centre[2] + 1))
    light = norm((0.4, 1.0, -0.6))

    color = [[(200, 226, 245)] * W for _ in range(H)]
    for y in range(H):  # sky to ground
        t = y / H
        color[y] = [(int(200 - 60 * t), int(226 - 40 * t), int(245 - 90 * t))] * W
    depth = [[1e30] * W for _ in range(H)]

    proj = [cam.project(v) for v in verts]
    for a, b, c in tris:
        pa, pb, pc = proj[a], proj[b], proj[c]
        if not (pa and pb and pc):
            continue
        n = norm(cross(sub(verts[b], verts[a]), sub(verts[c], verts[a])))
        shade = 0.35 + 0.65 * abs(dot(n, light))
        rgb = (int(176 * shade), int(124 * shade), int(78 * shade))
        minx, maxx = max(int(min(pa[0], pb[0], pc[0])), 0), min(int(max(pa[0], pb[0], pc[0])) + 1, W - 1)
        miny, maxy = max(int(min(pa[1], pb[1], pc[1])), 0), min(int(max(pa[1], pb[1], pc[1])) + 1, H - 1)
        area = (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pc[0] - pa[0]) * (pb[1] - pa[1])
        if abs(area) < 1e-9:
            continue
        for y in range(miny, maxy + 1):
            for x in range(minx, maxx + 1):
                px, py = x + 0.5, y + 0.5
                w0 = ((pb[0] - px) * (pc[1] - py) - (pc[0] - px) * (pb[1] - py)) / area
                w1 = ((pc[0] - px) * (pa[1] - py) - (pa[0] - px) * (pc[1] - py)) / area
                w2 = 1 - w0 - w1
                if w0 < 0 or w1 < 0 or w2 < 0:
                    continue
                z = w0 * pa[2] + w1 * pb[2] + w2 * pc[2]
                if z < depth[y][x]:
                    depth[y][x] = z
                    color[y][x] = rgb

    def line(p, q, rgb):
        if not (p and q):
            return
        steps = int(max(abs(q[0] - p[0]), abs(q[1] - p[1]))) + 1
        for i in range(steps + 1):
            t = i / steps
            x, y = int(p[0] + (q[0] - p[0]) * t), int(p[1] + (q[1] - p[1]) * t)
            if 0 <= x < W and 0 <= y < H:
                color[y][x] = rgb

    cproj = [cam.project(v) for v in cverts]
    for a, b, c in ctris:
        for i, j in ((a, b), (b, c), (c, a)):
            line(cproj[i], cproj[j], (220, 40, 40))
    for p in anchors:
        q = cam.project((p[0], p[1], p[2]))
        if q:
            for dy in range(-4, 5):
                for dx in range(-4, 5):
                    if dx * dx + dy * dy <= 16 and 0 <= int(q[0]) + dx < W and 0 <= int(q[1]) + dy < H:
                        color[int(q[1]) + dy][int(q[0]) + dx] = (30, 60, 200)

    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in color)
    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(out, 'wb').write(png)


if __name__ == '__main__':
    main()
