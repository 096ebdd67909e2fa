// Kovo::String against std::string on the same texts, every check in place.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "kovo/array/string.h"
#include "kovo/stream/text_writer.h"

namespace {

using KovoString = Kovo::String<char>;

// Longer than the small-string buffer of std::string, as paths are.
constexpr char FILE_PATH[] = "/work/project/panoramas/0042/high/face_3.jpg";
// Differs from FILE_PATH in a single character: both are 44 long, agree on the first 39 and then
// hold '3' against '4', so a comparison has to pass the long common prefix before it can decide.
constexpr char OTHER_PATH[] = "/work/project/panoramas/0042/high/face_4.jpg";
constexpr char PIECE[] = "/segment";
// PIECE is an array that includes the terminating null, hence sizeof (PIECE) - 1 = 8 characters a
// piece below, and 64 * 8 = 512 for the full text.
constexpr int PIECE_COUNT = 64;

void BM_KovoStringFromPointer (benchmark::State &state) {
  for (auto _ : state) {
    KovoString text (FILE_PATH);
    // Makes the compiler treat the string as used; otherwise it could drop a construction whose
    // result nobody reads.
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_KovoStringFromPointer);

void BM_KovoStringFromView (benchmark::State &state) {
  for (auto _ : state) {
    KovoString text (Kovo::Plain<char> {FILE_PATH});
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_KovoStringFromView);

void BM_StdStringFromLiteral (benchmark::State &state) {
  for (auto _ : state) {
    std::string text (FILE_PATH);
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_StdStringFromLiteral);

// Appending into room reserved beforehand: in place every time.
void BM_KovoStringAppendInPlace (benchmark::State &state) {
  for (auto _ : state) {
    KovoString text (Kovo::LENGTH (PIECE_COUNT * (sizeof (PIECE) - 1)));
    for (int i = 0; i < PIECE_COUNT; i++)
      text += Kovo::Plain<char> {PIECE};
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_KovoStringAppendInPlace);

void BM_StdStringAppendInPlace (benchmark::State &state) {
  for (auto _ : state) {
    std::string text;
    // Reserved inside the timed loop on purpose: the Kovo side also makes its room there, in the
    // constructor, so both timings include one allocation plus the 64 appends.
    text.reserve (PIECE_COUNT * (sizeof (PIECE) - 1));
    for (int i = 0; i < PIECE_COUNT; i++)
      text += PIECE;
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_StdStringAppendInPlace);

// Appending without room: the Kovo string is rebuilt to the exact length each time.
void BM_KovoStringAppendGrowing (benchmark::State &state) {
  for (auto _ : state) {
    KovoString text;
    // Kept to 8 pieces because rebuilding at exact length makes the cost quadratic: the successive
    // lengths are 8, 16, ... 64, together 288 characters written for a final text of 64. The
    // std::string counterpart must use the same count.
    for (int i = 0; i < 8; i++)
      text += Kovo::Plain<char> {PIECE};
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_KovoStringAppendGrowing);

void BM_StdStringAppendGrowing (benchmark::State &state) {
  for (auto _ : state) {
    std::string text;
    for (int i = 0; i < 8; i++)
      text += PIECE;
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_StdStringAppendGrowing);

void BM_KovoStringCompare (benchmark::State &state) {
  const KovoString path (FILE_PATH);
  const KovoString other (OTHER_PATH);
  for (auto _ : state) {
    // Both directions are compared, so one reported iteration stands for two calls, one with the
    // smaller text on the left and one with the larger.
    benchmark::DoNotOptimize (path.compare (other));
    benchmark::DoNotOptimize (other.compare (path));
  }
}
BENCHMARK (BM_KovoStringCompare);

void BM_StdStringCompare (benchmark::State &state) {
  const std::string path (FILE_PATH);
  const std::string other (OTHER_PATH);
  for (auto _ : state) {
    benchmark::DoNotOptimize (path.compare (other));
    benchmark::DoNotOptimize (other.compare (path));
  }
}
BENCHMARK (BM_StdStringCompare);

void BM_KovoStringEqual (benchmark::State &state) {
  const KovoString path (FILE_PATH);
  // A second object with the same text, so there is no early difference to stop at and the
  // comparison has to cover the full length.
  const KovoString other (FILE_PATH);
  for (auto _ : state)
    benchmark::DoNotOptimize (path.equal (other));
}
BENCHMARK (BM_KovoStringEqual);

void BM_StdStringEqual (benchmark::State &state) {
  const std::string path (FILE_PATH);
  const std::string other (FILE_PATH);
  for (auto _ : state)
    benchmark::DoNotOptimize (path == other);
}
BENCHMARK (BM_StdStringEqual);

void BM_KovoStringHash (benchmark::State &state) {
  const KovoString path (FILE_PATH);
  for (auto _ : state)
    benchmark::DoNotOptimize (path.hash ());
}
BENCHMARK (BM_KovoStringHash);

void BM_StdStringHash (benchmark::State &state) {
  const std::string path (FILE_PATH);
  for (auto _ : state)
    benchmark::DoNotOptimize (std::hash<std::string> {}(path));
}
BENCHMARK (BM_StdStringHash);

// A composed path: folder, literal, number, literal.
void BM_KovoStringMake (benchmark::State &state) {
  const KovoString folder ("/work/project/panoramas/0042");
  // Lives outside the loop so that the number changes between iterations: face++ % 6 gives 0 to 5
  // and then 0 again. It stays one digit, so each composed path has 28 + 8 + 1 + 4 = 41
  // characters.
  Kovo::LENGTH face = 0;
  // The first large request after the node-heavy benchmarks of std::set pays for
  // the runtime heap's consolidation of their freed nodes; keep it out of the timing.
  benchmark::DoNotOptimize (KovoString::make (folder, Kovo::Plain<char> {"/warm"}));
  for (auto _ : state) {
    KovoString text = KovoString::make (folder, Kovo::Plain<char> {"/1k_face"}, face++ % 6, Kovo::Plain<char> {".jpg"});
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_KovoStringMake);

void BM_StdStringMake (benchmark::State &state) {
  const std::string folder ("/work/project/panoramas/0042");
  Kovo::LENGTH face = 0;
  for (auto _ : state) {
    // folder + "/1k_face" creates a new string; the later + operators append to that temporary and
    // move it on, so the folder itself is not changed.
    std::string text = folder + "/1k_face" + std::to_string (face++ % 6) + ".jpg";
    benchmark::DoNotOptimize (text);
  }
}
BENCHMARK (BM_StdStringMake);

}  // namespace
