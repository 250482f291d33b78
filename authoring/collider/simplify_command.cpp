/*
 * Simplifies one OBJ file from the command line and measures how far the result strays from the
 * input. The arguments fill a MeshProperties, SimplifyCollider does the same work as for the
 * component, and the result is written before the distances are measured. Errors go through Fail,
 * which prints the message and supplies exit code 2.
 */
#include "authoring/collider/simplify_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "authoring/collider/collider_simplification.h"
#include "platform/geometry/obj_io.h"
#include "platform/geometry/surface_distance.h"

namespace sb {

namespace {

constexpr const char* kUsage =
    "usage: splashbreak-tool simplify IN.obj --factor F [--style 0|1|2] [--pairing 0|1|2] -o OUT.obj\n"
    "  --factor F    contract at most F x 25 edges (truncated), cheapest first\n"
    "  --style S     0 hard edges (default), 1 soft edges, 2 hard and soft edges\n"
    "  --pairing P   0 precise (default), 1 fast, 2 none\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "splashbreak-tool simplify: %s\n", message.c_str());
  return 2;
}

// Accepts exactly "0", "1" or "2"; for other text such as "01" it leaves *out as it was.
bool ParseChoice(const char* text, int32_t* out) {
  std::string s = text;
  if (s != "0" && s != "1" && s != "2") return false;
  *out = s[0] - '0';
  return true;
}

}  // namespace

int RunSimplifyCommand(int argc, char** argv) {
  std::string in, out;
  MeshProperties mp;
  bool haveFactor = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option; null
    // at the end of the list. A leading dash is not refused, so "--factor -1" gets as far as the
    // range check after the loop.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--factor") {
      const char* v = value();
      char* end = nullptr;
      if (!v) return Fail("--factor needs a value");
      mp.optimizationFactor = std::strtof(v, &end);
      // An end still at v means no number was found, and leftover text, as in "2x", is refused
      // too. strtof also reads "inf" and "nan", which the finite check after the loop turns down.
      if (end == v || *end != '\0') return Fail(std::string("--factor: not a number: ") + v);
      haveFactor = true;
    } else if (a == "--style") {
      const char* v = value();
      if (!v || !ParseChoice(v, &mp.meshStyle)) return Fail("--style must be 0, 1 or 2");
    } else if (a == "--pairing") {
      const char* v = value();
      if (!v || !ParseChoice(v, &mp.connectingMode)) return Fail("--pairing must be 0, 1 or 2");
    } else if (a == "-o") {
      const char* v = value();
      if (!v) return Fail("-o needs a file name");
      out = v;
    } else if (!a.empty() && a[0] == '-') {
      return Fail("unknown option " + a + "\n" + kUsage);
    } else if (in.empty()) {
      in = a;
    } else {
      return Fail("more than one input file given");
    }
  }
  // haveFactor is kept apart from the value because 0 is a valid factor and also the default.
  if (in.empty() || out.empty() || !haveFactor) return Fail(std::string("missing arguments\n") + kUsage);
  // SimplifyCollider would refuse these values as well, but testing here names the option and
  // comes before the input is read.
  if (!std::isfinite(mp.optimizationFactor) || mp.optimizationFactor < 0)
    return Fail("--factor must be a finite number not below 0");

  std::string error;
  MeshPtr source = geometry::ReadObj(in, &error);
  if (!source) return Fail(error);
  ColliderSimplification result = SimplifyCollider(*source, mp);
  // Unlike the component, which falls back to the initial mesh on a warning, the command stops and
  // writes no output.
  if (!result.warning.empty()) return Fail(in + ": " + result.warning);
  // No contraction requested: the collider would keep the initial mesh, so that is the output.
  const Mesh& simplified = result.mesh ? *result.mesh : *source;
  if (!geometry::WriteObj(simplified, out, &error)) return Fail(error);

  // Both directions: the result's surface can lie on the input's and still leave holes in it,
  // which only the distance of the input from the result shows.
  geometry::SurfaceDistance inputSurface(source->vertices, source->triangles);
  geometry::SurfaceDistance resultSurface(simplified.vertices, simplified.triangles);
  // The first call measures from the result to the input, the second from the input to the result.
  // When nothing was contracted both sides are the same mesh.
  geometry::DistanceStats away = geometry::SurfaceToSurface(simplified.vertices, simplified.triangles, inputSurface);
  geometry::DistanceStats uncovered = geometry::SurfaceToSurface(source->vertices, source->triangles, resultSurface);
  double diagonal = source->bounds.Size().Magnitude();
  // A distance of 0.5 on a diagonal of 10 prints as 5.0000%. A mesh whose points all coincide has
  // a diagonal of 0 and reports 0 instead of dividing by it.
  auto share = [diagonal](double d) { return diagonal > 0 ? 100.0 * d / diagonal : 0.0; };
  std::printf("triangles before: %d\n", source->TriangleCount());
  std::printf("triangles after: %d\n", simplified.TriangleCount());
  std::printf("contractions: %d\n", result.contractions);
  std::printf("largest distance from the input surface: %.6g (%.4f%% of the bounding-box diagonal)\n", away.max,
              share(away.max));
  std::printf("largest distance of the input surface from the result: %.6g (%.4f%% of the bounding-box diagonal)\n",
              uncovered.max, share(uncovered.max));
  return 0;
}

}  // namespace sb
