/*
 * Tests the ESC/POS decoder by feeding it byte sequences and checking each returned command's
 * kind, offset, length, the two numeric arguments a and b, the carried data and the note. Most
 * cases put the sequence under test between two short texts, so every check also proves that the
 * decoder takes exactly that sequence's bytes and starts decoding again right after it. The escpos
 * builders from sample_jobs.hpp are held to the same bytes, and the sample jobs must decode into
 * back-to-back commands with nothing unknown.
 */
#include "escpos_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_jobs.hpp"

namespace morvenline::vprinter {
namespace {

// Thin wrapper so every test goes through one call to decode_escpos.
std::vector<Command> decode(const Bytes& bytes) {
  return decode_escpos(bytes);
}

// Joins byte pieces in order; used to surround a sequence with text or to chain builder output.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Raw bytes of a string with no line feed added, so the decoder sees one text run and nothing
// else.
Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// One row of the command table: a label for SCOPED_TRACE, the exact bytes, and the kind plus the a
// and b arguments the decoder must report; unused arguments are expected to be 0.
struct TableCase {
  const char* name;
  Bytes bytes;
  CommandKind kind;
  std::uint32_t a;
  std::uint32_t b;
};

// Every operation of the writer's command table, as its exact bytes.
const std::vector<TableCase>& table() {
  // Built once on first call and shared by every later call, since the returned reference must
  // outlive the function.
  static const std::vector<TableCase> cases = {
      {"initialise", {0x1B, 0x40}, CommandKind::initialise, 0, 0},
      {"reset", {0x1B, 0x3F, 0x0A, 0x00}, CommandKind::reset, 0, 0},
      {"print width 580", {0x1D, 0x57, 0x44, 0x02}, CommandKind::print_width, 580, 0},
      {"line spacing 30", {0x1B, 0x33, 0x1E}, CommandKind::line_spacing, 30, 0},
      {"font 0", {0x1B, 0x4D, 0x00}, CommandKind::font, 0, 0},
      {"font 1", {0x1B, 0x4D, 0x01}, CommandKind::font, 1, 0},
      {"justify left", {0x1B, 0x61, 0x00}, CommandKind::justify, 0, 0},
      {"justify centre", {0x1B, 0x61, 0x01}, CommandKind::justify, 1, 0},
      {"justify right", {0x1B, 0x61, 0x02}, CommandKind::justify, 2, 0},
      {"emphasis on", {0x1B, 0x45, 0x01}, CommandKind::emphasis, 1, 0},
      {"emphasis off", {0x1B, 0x45, 0x00}, CommandKind::emphasis, 0, 0},
      {"size normal", {0x1D, 0x21, 0x00}, CommandKind::size, 1, 1},
      {"size 2x2", {0x1D, 0x21, 0x11}, CommandKind::size, 2, 2},
      {"size 2x1", {0x1D, 0x21, 0x10}, CommandKind::size, 2, 1},
      {"size 1x3", {0x1D, 0x21, 0x02}, CommandKind::size, 1, 3},
      {"size 8x8", {0x1D, 0x21, 0x77}, CommandKind::size, 8, 8},
      {"feed 6", {0x1B, 0x64, 0x06}, CommandKind::feed, 6, 0},
      {"feed 0", {0x1B, 0x64, 0x00}, CommandKind::feed, 0, 0},
      {"qr model",
       {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x31},
       CommandKind::qr_model,
       0x00,
       0x31},
      {"qr module 255",
       {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0xFF},
       CommandKind::qr_module_size,
       255,
       0},
      {"qr level M",
       {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31},
       CommandKind::qr_error_level,
       0x31,
       0},
      {"qr print", {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}, CommandKind::qr_print, 0, 0},
      {"cancel", {0x18}, CommandKind::cancel, 0, 0},
      {"cut (immediate)", {0x1D, 0x56, 0x00}, CommandKind::cut, 0, 0},
      {"cut (buffered)", {0x1D, 0x56, 0x41, 0x00}, CommandKind::cut_after_feed, 0, 0},
      {"raster 1x2",
       {0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x02, 0x00, 0xF0, 0x0F},
       CommandKind::raster,
       1,
       2},
  };
  return cases;
}

// Each row is wrapped as "ab" + command + "cd", so a correct decode always yields exactly three
// commands.
TEST(EscPosDecoder, DecodesEveryCommandOfTheTableExactlyAndResumesAfterIt) {
  for (const TableCase& c : table()) {
    SCOPED_TRACE(c.name);
    // Each command between two texts: the command takes exactly its own bytes.
    const auto commands = decode(cat({text("ab"), c.bytes, text("cd")}));
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, CommandKind::text);
    EXPECT_EQ(commands[1].kind, c.kind);
    // The command starts after the two bytes of "ab".
    EXPECT_EQ(commands[1].offset, 2u);
    // Its length must equal the row's byte count, which proves the decoder took no more and no
    // less than the command.
    EXPECT_EQ(commands[1].length, c.bytes.size());
    EXPECT_EQ(commands[1].a, c.a);
    EXPECT_EQ(commands[1].b, c.b);
    EXPECT_EQ(commands[2].kind, CommandKind::text);
    EXPECT_EQ(commands[2].data, "cd");
    // The trailing text begins where the command ends, e.g. 2 + 3 = 5 for a three-byte command, so
    // decoding resumed on the next byte.
    EXPECT_EQ(commands[2].offset, 2 + c.bytes.size());
  }
}

// Ties the builders that produce the sample jobs to the bytes the decoder is tested on, so a
// change in either side shows up here.
TEST(EscPosDecoder, BuildersOfTheSampleJobsMatchTheTable) {
  EXPECT_EQ(escpos::size(2, 2), (Bytes{0x1D, 0x21, 0x11}));
  EXPECT_EQ(escpos::print_width(580), (Bytes{0x1D, 0x57, 0x44, 0x02}));
  // A QR code is built as five sequences back to back: model, module size, error level, a store
  // carrying the payload, then print.
  const Bytes qr = escpos::qr_code("AB");
  const Bytes expected = {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x31, 0x1D, 0x28,
                          0x6B, 0x03, 0x00, 0x31, 0x43, 0xFF, 0x1D, 0x28, 0x6B, 0x03, 0x00,
                          0x31, 0x45, 0x31, 0x1D, 0x28, 0x6B, 0x05, 0x00, 0x31, 0x50, 0x30,
                          'A',  'B',  0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30};
  EXPECT_EQ(qr, expected);
}

// The payload mixes ASCII punctuation with a multibyte UTF-8 character, so the store command must
// carry its bytes unchanged.
TEST(EscPosDecoder, QrSequenceCarriesItsPayloadBytes) {
  const std::string payload = "upi://pay?pa=a@b&am=1.00\xE2\x82\xB9";
  const auto commands = decode(escpos::qr_code(payload));
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[0].kind, CommandKind::qr_model);
  EXPECT_EQ(commands[1].kind, CommandKind::qr_module_size);
  EXPECT_EQ(commands[2].kind, CommandKind::qr_error_level);
  EXPECT_EQ(commands[3].kind, CommandKind::qr_store);
  EXPECT_EQ(commands[3].data, payload);
  // The store command spans its 8 fixed bytes plus every payload byte.
  EXPECT_EQ(commands[3].length, 8 + payload.size());
  EXPECT_EQ(commands[4].kind, CommandKind::qr_print);
}

// Both text builders emit one text and one feed; only their order differs.
TEST(EscPosDecoder, TextInBothModesIsSplitFromItsLineFeed) {
  // Immediate mode: the feed comes first; buffered mode: it follows.
  const auto immediate = decode(escpos::text_immediate("Table: T4"));
  ASSERT_EQ(immediate.size(), 2u);
  EXPECT_EQ(immediate[0].kind, CommandKind::feed);
  EXPECT_EQ(immediate[0].a, 1u);
  EXPECT_EQ(immediate[1].kind, CommandKind::text);
  EXPECT_EQ(immediate[1].data, "Table: T4");

  const auto buffered = decode(escpos::text_line_buffered("Table: T4"));
  ASSERT_EQ(buffered.size(), 2u);
  EXPECT_EQ(buffered[0].kind, CommandKind::text);
  EXPECT_EQ(buffered[0].data, "Table: T4");
  EXPECT_EQ(buffered[1].kind, CommandKind::feed);
}

// The text must come back as one command holding every UTF-8 byte, not split at the high bytes.
TEST(EscPosDecoder, Utf8TextPassesThroughWhole) {
  const std::string tamil = "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D";
  const auto commands = decode(escpos::text_line_buffered("Dosa " + tamil));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].data, "Dosa " + tamil);
}

TEST(EscPosDecoder, RasterConsumesExactlyItsDeclaredBytes) {
  // Row bytes that look like commands belong to the picture; what follows is decoded again.
  const Bytes rows = {0x1B, 0x40, 0x1D, 0x56, 0x00, 0x0A};  // 3 bytes x 2 rows
  const auto commands = decode(cat({escpos::raster(3, 2, rows), text("X"), escpos::feed(1)}));
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].kind, CommandKind::raster);
  EXPECT_EQ(commands[0].a, 3u);
  EXPECT_EQ(commands[0].b, 2u);
  // 14 bytes: an 8-byte header plus 3 bytes per row times 2 rows.
  EXPECT_EQ(commands[0].length, 14u);
  EXPECT_EQ(commands[0].data, std::string(rows.begin(), rows.end()));
  EXPECT_EQ(commands[1].kind, CommandKind::text);
  EXPECT_EQ(commands[1].data, "X");
  EXPECT_EQ(commands[2].kind, CommandKind::feed);

  // A raster of 0 by 0 carries no rows, so it is just its 8-byte header and the following text
  // decodes normally.
  const auto empty = decode(cat({escpos::raster(0, 0, {}), text("Y")}));
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0].kind, CommandKind::raster);
  EXPECT_EQ(empty[0].length, 8u);
  EXPECT_EQ(empty[1].data, "Y");

  // 72 bytes x 300 rows, the size of a real image bill band: 16-bit little-endian header.
  const Bytes big(72 * 300, 0xAA);
  // 300 rows cannot fit in one byte, so this checks that the header's row and byte counts are read
  // from both of their bytes.
  const auto wide = decode(escpos::raster(72, 300, big));
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].a, 72u);
  EXPECT_EQ(wide[0].b, 300u);
  EXPECT_EQ(wide[0].length, 8 + big.size());
}

// The raster declares 4 bytes by 10 rows, so 8 + 40 = 48 bytes are expected; it is then cut to 8 +
// 17 = 25.
TEST(EscPosDecoder, RasterCutShortIsReportedNotDrawn) {
  Bytes bytes = escpos::raster(4, 10, Bytes(40, 0xFF));
  bytes.resize(8 + 17);  // the connection ended inside the rows
  const auto commands = decode(bytes);
  ASSERT_EQ(commands.size(), 1u);
  // A short raster becomes a single unknown command covering all received bytes, instead of a
  // raster with partial rows.
  EXPECT_EQ(commands[0].kind, CommandKind::unknown);
  EXPECT_EQ(commands[0].offset, 0u);
  EXPECT_EQ(commands[0].length, bytes.size());
  EXPECT_NE(commands[0].note.find("48 bytes expected, 25 received"), std::string::npos)
      << commands[0].note;
}

// A malformed sequence and how many of its bytes the decoder must skip before decoding goes on.
struct UnknownCase {
  const char* name;
  Bytes bytes;
  std::size_t length;  // bytes the unknown sequence takes before decoding resumes
};

// Covers unknown introducers, arguments out of range, stray control bytes, and well-formed blocks
// of another symbol or function, each of which must be skipped whole.
TEST(EscPosDecoder, UnknownSequencesAreReportedWithTheirOffsetAndBytes) {
  const std::vector<UnknownCase> cases = {
      {"unknown ESC command", {0x1B, 0x7A}, 2},
      {"unknown GS command", {0x1D, 0x7A}, 2},
      {"justification out of range", {0x1B, 0x61, 0x05}, 3},
      {"justification as ASCII digit", {0x1B, 0x61, 0x31}, 3},
      {"emphasis other than 0 or 1", {0x1B, 0x45, 0x02}, 3},
      {"font 2", {0x1B, 0x4D, 0x02}, 3},
      {"size factor beyond 8", {0x1D, 0x21, 0x80}, 3},
      {"ESC ? with another code", {0x1B, 0x3F, 0x01}, 3},
      {"ESC ? 0A without its 00", {0x1B, 0x3F, 0x0A, 0x01}, 4},
      {"line feed byte", {0x0A}, 1},
      {"tab and carriage return", {0x09, 0x0D}, 2},
      {"DEL", {0x7F}, 1},
      {"GS ( k of another symbol", {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x43, 0x03}, 8},
      {"unknown QR function", {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x52, 0x30, 0x30}, 9},
      {"QR level out of range", {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x39}, 8},
      {"raster at double size", {0x1D, 0x76, 0x30, 0x03, 0x01, 0x00, 0x01, 0x00, 0xFF}, 9},
      {"partial cut", {0x1D, 0x56, 0x01}, 3},
      {"partial cut after feed", {0x1D, 0x56, 0x42, 0x03}, 4},
  };
  for (const UnknownCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto commands = decode(cat({text("ok"), c.bytes, text("go")}));
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].kind, CommandKind::unknown);
    EXPECT_EQ(commands[1].offset, 2u);
    EXPECT_EQ(commands[1].length, c.length);
    // The unknown command carries exactly the skipped bytes, so a reader can see what was
    // rejected.
    EXPECT_EQ(commands[1].data, std::string(c.bytes.begin(), c.bytes.begin() + c.length));
    EXPECT_FALSE(commands[1].note.empty());
    // The "go" text after it proves decoding resumed at the right byte.
    EXPECT_EQ(commands[2].kind, CommandKind::text);
    EXPECT_EQ(commands[2].data, "go");
  }
}

// Each tail is a command whose bytes run out before it is complete, so it always lies at the end
// of the input.
TEST(EscPosDecoder, CommandsCutShortAtTheEndAreReported) {
  const std::vector<Bytes> tails = {{0x1B},
                                    {0x1D},
                                    {0x1B, 0x61},
                                    {0x1D, 0x57, 0x44},
                                    {0x1B, 0x3F, 0x0A},
                                    {0x1D, 0x28, 0x6B, 0x10, 0x00, 0x31, 0x50},
                                    {0x1D, 0x76, 0x30, 0x00, 0x01}};
  for (const Bytes& tail : tails) {
    SCOPED_TRACE(hex_bytes(std::string(tail.begin(), tail.end())));
    const auto commands = decode(cat({text("ok"), tail}));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].kind, CommandKind::unknown);
    EXPECT_EQ(commands[1].offset, 2u);
    // An unfinished command at the end covers every byte from its start to the end of the input.
    EXPECT_EQ(commands[1].length, tail.size());
    EXPECT_NE(commands[1].note.find("truncated"), std::string::npos) << commands[1].note;
  }
}

// Besides having no unknown commands, each job's commands must lie back to back from offset 0.
TEST(EscPosDecoder, SampleJobsDecodeWithoutUnknownSequences) {
  for (const Bytes& job : {sample_bill(), sample_report(), sample_image_bill()}) {
    std::size_t covered = 0;
    for (const Command& c : decode(job)) {
      EXPECT_NE(c.kind, CommandKind::unknown) << c.note << " at " << c.offset;
      // Each command must start where the one before it ended, so there are no gaps or overlaps.
      EXPECT_EQ(c.offset, covered);
      covered += c.length;
    }
    // The commands together must cover the whole job, with no bytes left undecoded at the end.
    EXPECT_EQ(covered, job.size());
  }
}

}  // namespace
}  // namespace morvenline::vprinter
