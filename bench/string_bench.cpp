// Kovo::String against std::string on the same texts, every check in place.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "kovo/array/string.h"
#include "kovo/stream/text_writer.h"

namespace {

using KovoString = Kovo::String<char>;

// Longer than the small-string buffer of std::string, as paths are.
constexpr char kPath[] = "/work/project/panoramas/0042/high/face_3.jpg";
constexpr char kPathOther[] = "/work/project/panoramas/0042/high/face_4.jpg";
constexpr char kPiece[] = "/segment";
constexpr int kPieces = 64;

void BM_KovoStringFromPointer (benchmark::State &state) {
  for (auto _ : state) {
    KovoString s (kPath);
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_KovoStringFromPointer);

void BM_KovoStringFromView (benchmark::State &state) {
  for (auto _ : state) {
    KovoString s (Kovo::Plain<char> {kPath});
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_KovoStringFromView);

void BM_StdStringFromLiteral (benchmark::State &state) {
  for (auto _ : state) {
    std::string s (kPath);
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_StdStringFromLiteral);

// Appending into room reserved beforehand: in place every time.
void BM_KovoStringAppendInPlace (benchmark::State &state) {
  for (auto _ : state) {
    KovoString s (Kovo::LENGTH (kPieces * (sizeof (kPiece) - 1)));
    for (int i = 0; i < kPieces; i++)
      s += Kovo::Plain<char> {kPiece};
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_KovoStringAppendInPlace);

void BM_StdStringAppendInPlace (benchmark::State &state) {
  for (auto _ : state) {
    std::string s;
    s.reserve (kPieces * (sizeof (kPiece) - 1));
    for (int i = 0; i < kPieces; i++)
      s += kPiece;
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_StdStringAppendInPlace);

// Appending without room: the Kovo string is rebuilt to the exact length each time.
void BM_KovoStringAppendGrowing (benchmark::State &state) {
  for (auto _ : state) {
    KovoString s;
    for (int i = 0; i < 8; i++)
      s += Kovo::Plain<char> {kPiece};
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_KovoStringAppendGrowing);

void BM_StdStringAppendGrowing (benchmark::State &state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < 8; i++)
      s += kPiece;
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_StdStringAppendGrowing);

void BM_KovoStringCompare (benchmark::State &state) {
  const KovoString a (kPath);
  const KovoString b (kPathOther);
  for (auto _ : state) {
    benchmark::DoNotOptimize (a.compare (b));
    benchmark::DoNotOptimize (b.compare (a));
  }
}
BENCHMARK (BM_KovoStringCompare);

void BM_StdStringCompare (benchmark::State &state) {
  const std::string a (kPath);
  const std::string b (kPathOther);
  for (auto _ : state) {
    benchmark::DoNotOptimize (a.compare (b));
    benchmark::DoNotOptimize (b.compare (a));
  }
}
BENCHMARK (BM_StdStringCompare);

void BM_KovoStringEqual (benchmark::State &state) {
  const KovoString a (kPath);
  const KovoString b (kPath);
  for (auto _ : state)
    benchmark::DoNotOptimize (a.equal (b));
}
BENCHMARK (BM_KovoStringEqual);

void BM_StdStringEqual (benchmark::State &state) {
  const std::string a (kPath);
  const std::string b (kPath);
  for (auto _ : state)
    benchmark::DoNotOptimize (a == b);
}
BENCHMARK (BM_StdStringEqual);

void BM_KovoStringHash (benchmark::State &state) {
  const KovoString a (kPath);
  for (auto _ : state)
    benchmark::DoNotOptimize (a.hash ());
}
BENCHMARK (BM_KovoStringHash);

void BM_StdStringHash (benchmark::State &state) {
  const std::string a (kPath);
  for (auto _ : state)
    benchmark::DoNotOptimize (std::hash<std::string> {}(a));
}
BENCHMARK (BM_StdStringHash);

// A composed path: folder, literal, number, literal.
void BM_KovoStringMake (benchmark::State &state) {
  const KovoString folder ("/work/project/panoramas/0042");
  Kovo::LENGTH face = 0;
  // The first large request after the node-heavy benchmarks of std::set pays for
  // the runtime heap's consolidation of their freed nodes; keep it out of the timing.
  benchmark::DoNotOptimize (KovoString::make (folder, Kovo::Plain<char> {"/warm"}));
  for (auto _ : state) {
    KovoString s = KovoString::make (folder, Kovo::Plain<char> {"/1k_face"}, face++ % 6, Kovo::Plain<char> {".jpg"});
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_KovoStringMake);

void BM_StdStringMake (benchmark::State &state) {
  const std::string folder ("/work/project/panoramas/0042");
  Kovo::LENGTH face = 0;
  for (auto _ : state) {
    std::string s = folder + "/1k_face" + std::to_string (face++ % 6) + ".jpg";
    benchmark::DoNotOptimize (s);
  }
}
BENCHMARK (BM_StdStringMake);

}  // namespace
