/*
 * Checks the printer's text transcript. Each test builds an ESC/POS byte stream from the escpos
 * helpers, and lines_of runs it through decode_escpos, interpret and transcript, then splits the
 * result into lines to compare. The expected lines show how printed text carries justification,
 * emphasis and size, and how feeds, cuts, QR codes and rasters are listed. They also show how
 * unknown sequences and never-printed text are reported. quote_text is checked on its own for how
 * it escapes quotes, backslashes, control bytes and malformed UTF-8.
 */
#include "transcript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "escpos_decoder.hpp"
#include "paper_events.hpp"
#include "sample_jobs.hpp"

namespace morvenline::vprinter {
namespace {

// Joins the parts in the order given; an empty list gives an empty stream.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::string> lines_of(const Bytes& bytes) {
  std::vector<std::string> out;
  // std::getline stops at a trailing newline without giving an empty last element, so the vector
  // holds exactly the transcript's lines.
  std::istringstream in(transcript(interpret(decode_escpos(bytes))));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

using namespace escpos;

TEST(Transcript, BothTextModesPrintTheSameLinesWithTheirSettings) {
  // The same heading and body, once as the immediate writer sends it (feed before each text)
  // and once as the buffered writer does (feed after each text line).
  const Bytes immediate =
      cat({initialise(), justify(1), emphasis(true), size(2, 2), text_immediate("Morvenline Cafe"),
           size(1, 1), emphasis(false), text_immediate(""), justify(0), text_immediate("Table: T4"),
           justify(2), text_immediate("Rs 10.00"), feed(6), cut_immediate()});
  // A feed that finds nothing buffered is listed as "feed 1", while a feed that prints buffered
  // text is listed as that text line. So the leading feed and the feed sent before "Table: T4"
  // give the two "feed 1" lines, and the heading keeps the centre bold 2x2 in force when it was
  // buffered.
  EXPECT_EQ(lines_of(immediate), (std::vector<std::string>{
                                     "initialise",
                                     "feed 1",
                                     "text centre bold 2x2 \"Morvenline Cafe\"",
                                     "feed 1",
                                     "text left regular 1x1 \"Table: T4\"",
                                     "text right regular 1x1 \"Rs 10.00\"",
                                     "feed 6",
                                     "cut",
                                 }));

  const Bytes buffered = cat({initialise(), justify(1), emphasis(true), size(2, 2),
                              text_line_buffered("Morvenline Cafe"), size(1, 1), emphasis(false),
                              text_line_buffered(""), justify(0), text_line_buffered("Table: T4"),
                              justify(2), text_line_buffered("Rs 10.00"), feed(6), cut_buffered()});
  // Here each feed follows its text, so there is no leading empty feed. Only the empty text line
  // gives "feed 1", and cut_buffered is listed with its feed value.
  EXPECT_EQ(lines_of(buffered), (std::vector<std::string>{
                                    "initialise",
                                    "text centre bold 2x2 \"Morvenline Cafe\"",
                                    "feed 1",
                                    "text left regular 1x1 \"Table: T4\"",
                                    "text right regular 1x1 \"Rs 10.00\"",
                                    "feed 6",
                                    "cut feed=0",
                                }));
}

TEST(Transcript, ALineKeepsTheJustificationOfItsFirstCharacter) {
  // Immediate mode sends "justify left" while the centred border still waits in the buffer.
  const Bytes bytes = cat({justify(1), text_immediate(std::string(44, '-')), justify(0),
                           text_immediate("Order #: 17"), feed(1)});
  const auto lines = lines_of(bytes);
  // Three lines: the leading feed with nothing buffered, the border and the order line.
  ASSERT_EQ(lines.size(), 3u);
  // justify(0) arrives before the feed that prints the border, yet the border stays centred.
  EXPECT_EQ(lines[1], "text centre regular 1x1 \"" + std::string(44, '-') + "\"");
  EXPECT_EQ(lines[2], "text left regular 1x1 \"Order #: 17\"");
}

TEST(Transcript, RunsWithDifferentSettingsOnOneLineAreListedInOrder) {
  // No feed comes between the runs, so both land on one printed line. The second run, after " + ",
  // names only its emphasis and size, because justification belongs to the whole line.
  const Bytes bytes = cat({Bytes{'T', 'o', 't', 'a', 'l', ' '}, emphasis(true), size(2, 1),
                           Bytes{'9', '9'}, emphasis(false), size(1, 1), feed(1)});
  EXPECT_EQ(lines_of(bytes), (std::vector<std::string>{
                                 "text left regular 1x1 \"Total \" + bold 2x1 \"99\"",
                             }));
}

TEST(Transcript, SettingsQrRasterAndCutAreListed) {
  const Bytes bytes =
      cat({initialise(), print_width(580), line_spacing(30), reset(), font(0), justify(1),
           qr_code("upi://pay?pa=x@y"), cancel(), raster(2, 3, Bytes(6, 0xFF)), cut_buffered()});
  // Commands without text are listed by name and value. The QR line carries the justification in
  // force. The raster is 2 bytes wide by 3 rows, so 2 × 8 = 16 dots across and 2 × 3 = 6 data
  // bytes.
  EXPECT_EQ(lines_of(bytes), (std::vector<std::string>{
                                 "initialise",
                                 "print-width 580",
                                 "line-spacing 30",
                                 "reset",
                                 "font 0",
                                 "qr centre model=00,31 module=255 level=M \"upi://pay?pa=x@y\"",
                                 "cancel",
                                 "raster centre 16x3 dots",
                                 "cut feed=0",
                             }));
}

TEST(Transcript, TextNeverPrintedIsReportedAsSuch) {
  // Text that no feed printed: dropped by initialise, or left over when the connection ended.
  const Bytes bytes = cat({Bytes{'l', 'o', 's', 't'}, initialise(), Bytes{'t', 'a', 'i', 'l'}});
  // initialise throws away the buffered "lost", which is listed before the initialise line. "tail"
  // is still buffered when the bytes run out.
  EXPECT_EQ(lines_of(bytes), (std::vector<std::string>{
                                 "unprinted left regular 1x1 \"lost\"",
                                 "initialise",
                                 "unprinted left regular 1x1 \"tail\"",
                             }));
}

TEST(Transcript, UnknownSequencesShowOffsetReasonAndBytes) {
  const Bytes bytes = cat({text_line_buffered("ab"), Bytes{0x1B, 0x7A}, text_line_buffered("c")});
  const auto lines = lines_of(bytes);
  ASSERT_EQ(lines.size(), 3u);
  // The offset counts bytes from the start of the stream, so it falls just after everything
  // text_line_buffered("ab") emitted. The line also carries the decoder's reason and the bytes in
  // hex.
  EXPECT_EQ(lines[1], "unknown @5 unknown ESC command: 1B 7A");
  const auto events = interpret(decode_escpos(bytes));
  EXPECT_EQ(count_unknown(events), 1u);
}

TEST(Transcript, QuotedTextEscapesWhatIsNotPrintableUtf8) {
  EXPECT_EQ(quote_text("say \"hi\" \\ now"), "\"say \\\"hi\\\" \\\\ now\"");
  // Control bytes are written as \x followed by two upper-case hex digits, while valid multi-byte
  // UTF-8 such as the Tamil letters passes through unchanged.
  EXPECT_EQ(quote_text(std::string("a\x01\x7F", 3)), "\"a\\x01\\x7F\"");
  const std::string tamil = "\xE0\xAE\xA4\xE0\xAE\xAE";
  EXPECT_EQ(quote_text(tamil), "\"" + tamil + "\"");
  // Each byte of a rejected sequence is escaped on its own.
  EXPECT_EQ(quote_text("\xE0\xAE"), "\"\\xE0\\xAE\"");           // cut short
  EXPECT_EQ(quote_text("\xC0\xAF"), "\"\\xC0\\xAF\"");           // overlong
  EXPECT_EQ(quote_text("\xED\xA0\x80"), "\"\\xED\\xA0\\x80\"");  // surrogate
}

TEST(Transcript, SampleBillReadsAsABill) {
  // The sample bill is checked by picking out single lines, so other commands in it don't affect
  // the test. Only the last line must be the plain "cut" that cut_immediate gives in the first
  // test.
  const auto lines = lines_of(sample_bill());
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("text centre bold 2x2 \"Morvenline Cafe\""));
  EXPECT_TRUE(has("text left regular 1x1 \"Order #: 17 | 2025-01-15 02:05:09 PM\""));
  EXPECT_TRUE(has("text centre bold 1x1 \"Item              Qty & Price           Total\""));
  EXPECT_TRUE(has("text centre regular 1x1 \"Paneer Tikka           2 x 120.00   Rs 240.00\""));
  EXPECT_EQ(lines.back(), "cut");
}

}  // namespace
}  // namespace morvenline::vprinter
