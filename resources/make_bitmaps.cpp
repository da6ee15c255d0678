// Draws the add-in's two pictures and writes them as device-independent bitmaps, the form in
// which the library embeds them: a 40-byte BITMAPINFOHEADER followed by 64 x 64 pixels of
// 32 bits (blue, green, red, alpha; straight, not premultiplied alpha), rows bottom-up,
// no BITMAPFILEHEADER (a .bmp file on disk would carry 14 bytes more in front).
//
//   make_bitmaps OUTPUT_DIR      writes OUTPUT_DIR/cubes.dib and OUTPUT_DIR/globe.dib
//
// The pictures are drawn here, from geometry: three rising cubes in yellow, green and red
// (a bar chart), and a globe with its meridians and parallels. Every pixel is sampled 4 x 4
// times, so edges get partial alpha instead of jagged steps.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr int kSubsamples = 4;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r = 0, g = 0, b = 0;
};

Colour Scale(Colour c, double f) { return {c.r * f, c.g * f, c.b * f}; }
Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Point {
  double x, y;
};

// Inside a convex polygon given in either winding.
bool InsideConvex(const std::vector<Point>& poly, Point p) {
  int sign = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    Point a = poly[i];
    Point b = poly[(i + 1) % poly.size()];
    double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

double DistanceToSegment(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = std::fmax(0.0, std::fmin(1.0, t));
  double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

bool NearOutline(const std::vector<Point>& poly, Point p, double half_width) {
  for (size_t i = 0; i < poly.size(); ++i) {
    if (DistanceToSegment(p, poly[i], poly[(i + 1) % poly.size()]) <= half_width) return true;
  }
  return false;
}

// A face of a box: filled in its colour, edged in a darker shade of it.
struct Face {
  std::vector<Point> corners;
  Colour colour;
};

// Three boxes standing on one base line, each taller than the one on its left, seen from the
// front with their tops and right sides showing. Later faces lie in front of earlier ones.
std::vector<Face> CubeFaces() {
  const std::array<Colour, 3> colours = {{{250, 204, 21}, {46, 170, 70}, {220, 45, 40}}};
  const std::array<double, 3> heights = {18, 31, 44};
  constexpr double kBase = 58, kWidth = 14, kDepthX = 6, kDepthY = 5, kPitch = 17, kLeft = 4;
  std::vector<Face> faces;
  for (int i = 0; i < 3; ++i) {
    double x0 = kLeft + i * kPitch, x1 = x0 + kWidth, top = kBase - heights[i];
    Colour c = colours[i];
    faces.push_back({{{x0, top}, {x1, top}, {x1 + kDepthX, top - kDepthY}, {x0 + kDepthX, top - kDepthY}},
                     Mix(c, {255, 255, 255}, 0.35)});
    faces.push_back({{{x1, top}, {x1 + kDepthX, top - kDepthY}, {x1 + kDepthX, kBase - kDepthY}, {x1, kBase}},
                     Scale(c, 0.7)});
    faces.push_back({{{x0, top}, {x1, top}, {x1, kBase}, {x0, kBase}}, c});
  }
  return faces;
}

std::optional<Colour> CubesAt(const std::vector<Face>& faces, Point p) {
  std::optional<Colour> hit;
  for (const Face& f : faces) {
    if (!InsideConvex(f.corners, p) && !NearOutline(f.corners, p, 0.45)) continue;
    hit = NearOutline(f.corners, p, 0.45) ? Scale(f.colour, 0.55) : f.colour;
  }
  return hit;
}

// A sphere lit from the upper left, with meridians every 30 degrees of longitude (turned a
// little so that the globe does not face the viewer squarely) and parallels every 30 degrees.
std::optional<Colour> GlobeAt(Point p) {
  constexpr double kCx = 32, kCy = 32, kRadius = 28.5;
  double nx = (p.x - kCx) / kRadius, ny = (p.y - kCy) / kRadius;
  double rr = nx * nx + ny * ny;
  if (rr > 1) return std::nullopt;
  double nz = std::sqrt(1 - rr);
  const Colour ocean{28, 100, 200}, line{215, 236, 255}, rim{12, 48, 110};
  if (std::sqrt(rr) * kRadius > kRadius - 1.0) return rim;

  double light = nx * -0.45 + ny * -0.55 + nz * 0.70;
  Colour base = Scale(ocean, 0.55 + 0.6 * std::fmax(0.0, light));

  double latitude = std::asin(-ny);
  double longitude = std::atan2(nx, nz) + 10.0 * kPi / 180.0;
  const double step = 30.0 * kPi / 180.0;
  double line_half_px = 0.55;
  double lat_off = std::remainder(latitude, step);
  double lon_off = std::remainder(longitude, step);
  bool on_parallel = std::fabs(lat_off) * kRadius < line_half_px;
  bool on_meridian = std::fabs(std::sin(lon_off)) * std::cos(latitude) * kRadius < line_half_px;
  if (on_parallel || on_meridian) return Mix(base, line, 0.8);
  return base;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::fmax(0.0, std::fmin(255.0, v)))); }

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

template <typename Scene>
std::vector<uint8_t> Render(Scene scene) {
  std::vector<uint8_t> out;
  Put32(out, 40);         // biSize
  Put32(out, kSize);      // biWidth
  Put32(out, kSize);      // biHeight: positive, so rows are stored bottom-up
  Put16(out, 1);          // biPlanes
  Put16(out, 32);         // biBitCount
  Put32(out, 0);          // biCompression: BI_RGB
  Put32(out, kSize * kSize * 4);  // biSizeImage
  Put32(out, 3780);       // biXPelsPerMeter: 96 dots per inch
  Put32(out, 3780);       // biYPelsPerMeter
  Put32(out, 0);          // biClrUsed
  Put32(out, 0);          // biClrImportant
  for (int row = kSize - 1; row >= 0; --row) {
    for (int col = 0; col < kSize; ++col) {
      Colour sum;
      int covered = 0;
      for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
          Point p{col + (sx + 0.5) / kSubsamples, row + (sy + 0.5) / kSubsamples};
          if (auto c = scene(p)) {
            sum = {sum.r + c->r, sum.g + c->g, sum.b + c->b};
            ++covered;
          }
        }
      }
      Colour c = covered ? Scale(sum, 1.0 / covered) : Colour{};
      out.push_back(Byte(c.b));
      out.push_back(Byte(c.g));
      out.push_back(Byte(c.r));
      out.push_back(Byte(255.0 * covered / (kSubsamples * kSubsamples)));
    }
  }
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "make_bitmaps: %s: write failed\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bitmaps OUTPUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  const std::vector<Face> faces = CubeFaces();
  bool ok = WriteFile(dir + "/cubes.dib", Render([&](Point p) { return CubesAt(faces, p); }));
  ok = WriteFile(dir + "/globe.dib", Render(GlobeAt)) && ok;
  return ok ? 0 : 1;
}
