// The ESC/POS writer's bytes as a printer on 127.0.0.1 receives them, in both modes.
#include "printing/escpos_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "printing/printer_connection.hpp"
#include "support/loopback_listener.hpp"

namespace morvenline {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::hex;
using testkit::LoopbackListener;

// Keeps the text's bytes as they are, so UTF-8 sequences stay multi-byte in the expectations.
Bytes text_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Joins the parts in the given order; expected streams are built from command bytes and text this
// way.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The cut escpos_print_and_cut sends in buffered mode, which differs from the three-byte cut that
// escpos_cut sends in immediate mode.
const Bytes buffered_cut = {0x1D, 0x56, 0x41, 0x00};

// The five GS ( k commands for a payload of `payload.size()` bytes.
Bytes qr_sequence(std::string_view payload) {
  // The stored length counts the payload plus three header bytes and goes out low byte first. "AB"
  // gives 5 → 05 00, as in the dump below, and the 300-byte long_qr gives 303 → 2F 01.
  auto stored = payload.size() + 3;
  return cat({{0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x31},
              {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0xFF},
              {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31},
              {0x1D, 0x28, 0x6B, static_cast<std::uint8_t>(stored & 0xFF),
               static_cast<std::uint8_t>(stored >> 8), 0x31, 0x50, 0x30},
              text_bytes(payload),
              {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}});
}

struct Operation {
  const char* name;
  // Performs one writer call and returns its status; each test runs it on a fresh connection.
  std::function<WriterStatus(EscPosWriter&)> run;
  Bytes immediate;  // what immediate mode sends at once
  Bytes buffered;   // what buffered mode sends at print_and_cut, before its cut
};

const std::string long_qr(300, 'q');  // a store length above 255 uses both length bytes
// Six bytes for a raster two bytes wide and three rows high, matching the 2x3 header below.
const Bytes raster_rows = {0xFF, 0x00, 0x81, 0x7E, 0x18, 0x24};

// The buffered "cut" row ends with buffered_cut twice: once from the operation itself and once
// from escpos_print_and_cut.
std::vector<Operation> operations() {
  // Worked encodings: width 576 is 0x0240, sent low byte first as 40 02. Size w×h puts w − 1 in
  // the high nibble and h − 1 in the low one, so 2x1 is 0x10 and 8x8 is 0x77. In immediate mode
  // both escpos_text and escpos_text_line send the feed before the text. In buffered mode
  // escpos_text sends no feed and a text line is followed by it.
  return {
      {"initialise", escpos_initialise, {0x1B, 0x40}, {0x1B, 0x40}},
      {"reset", escpos_reset, {0x1B, 0x3F, 0x0A, 0x00}, {0x1B, 0x3F, 0x0A, 0x00}},
      {"print width 576",
       [](EscPosWriter& w) { return escpos_print_width(w, 576); },
       {0x1D, 0x57, 0x40, 0x02},
       {0x1D, 0x57, 0x40, 0x02}},
      {"line spacing 24",
       [](EscPosWriter& w) { return escpos_line_spacing(w, 24); },
       {0x1B, 0x33, 0x18},
       {0x1B, 0x33, 0x18}},
      {"font 1",
       [](EscPosWriter& w) { return escpos_font(w, 1); },
       {0x1B, 0x4D, 0x01},
       {0x1B, 0x4D, 0x01}},
      {"justify left",
       [](EscPosWriter& w) { return escpos_justify(w, Justify::left); },
       {0x1B, 0x61, 0x00},
       {0x1B, 0x61, 0x00}},
      {"justify centre",
       [](EscPosWriter& w) { return escpos_justify(w, Justify::centre); },
       {0x1B, 0x61, 0x01},
       {0x1B, 0x61, 0x01}},
      {"justify right",
       [](EscPosWriter& w) { return escpos_justify(w, Justify::right); },
       {0x1B, 0x61, 0x02},
       {0x1B, 0x61, 0x02}},
      {"emphasis on",
       [](EscPosWriter& w) { return escpos_emphasis(w, true); },
       {0x1B, 0x45, 0x01},
       {0x1B, 0x45, 0x01}},
      {"emphasis off",
       [](EscPosWriter& w) { return escpos_emphasis(w, false); },
       {0x1B, 0x45, 0x00},
       {0x1B, 0x45, 0x00}},
      {"size 2x2",
       [](EscPosWriter& w) { return escpos_size(w, 2, 2); },
       {0x1D, 0x21, 0x11},
       {0x1D, 0x21, 0x11}},
      {"size 2x1",
       [](EscPosWriter& w) { return escpos_size(w, 2, 1); },
       {0x1D, 0x21, 0x10},
       {0x1D, 0x21, 0x10}},
      {"size 8x8",
       [](EscPosWriter& w) { return escpos_size(w, 8, 8); },
       {0x1D, 0x21, 0x77},
       {0x1D, 0x21, 0x77}},
      {"normal size", escpos_normal_size, {0x1D, 0x21, 0x00}, {0x1D, 0x21, 0x00}},
      {"text", [](EscPosWriter& w) { return escpos_text(w, "Rs 40.00"); },
       cat({{0x1B, 0x64, 0x01}, text_bytes("Rs 40.00")}), text_bytes("Rs 40.00")},
      {"text line (UTF-8)", [](EscPosWriter& w) { return escpos_text_line(w, "தோசை x2"); },
       cat({{0x1B, 0x64, 0x01}, text_bytes("தோசை x2")}),
       cat({text_bytes("தோசை x2"), {0x1B, 0x64, 0x01}})},
      {"empty text line",
       [](EscPosWriter& w) { return escpos_text_line(w, ""); },
       {0x1B, 0x64, 0x01},
       {0x1B, 0x64, 0x01}},
      {"feed 3",
       [](EscPosWriter& w) { return escpos_feed(w, 3); },
       {0x1B, 0x64, 0x03},
       {0x1B, 0x64, 0x03}},
      {"QR code", [](EscPosWriter& w) { return escpos_qr_code(w, "upi://pay?pa=cafe@upi"); },
       qr_sequence("upi://pay?pa=cafe@upi"), qr_sequence("upi://pay?pa=cafe@upi")},
      {"QR code, long payload", [](EscPosWriter& w) { return escpos_qr_code(w, long_qr); },
       qr_sequence(long_qr), qr_sequence(long_qr)},
      {"cancel", escpos_cancel, {0x18}, {0x18}},
      {"raster 2x3", [](EscPosWriter& w) { return escpos_raster(w, 2, 3, raster_rows); },
       cat({{0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x03, 0x00}, raster_rows}),
       cat({{0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x03, 0x00}, raster_rows})},
      {"cut", escpos_cut, {0x1D, 0x56, 0x00}, buffered_cut},
  };
}

// Pins the helper against a hand-written dump, so every test that reuses qr_sequence rests on
// checked bytes.
TEST(EscPosWriter, QrSequenceIsExactlyTheFiveCommands) {
  EXPECT_EQ(hex(qr_sequence("AB")),
            "1d 28 6b 04 00 31 41 00 31 1d 28 6b 03 00 31 43 ff 1d 28 6b 03 00 31 45 31 "
            "1d 28 6b 05 00 31 50 30 41 42 1d 28 6b 03 00 31 51 30");
}

TEST(EscPosWriter, ImmediateModeSendsEachOperationAtOnce) {
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    LoopbackListener printer;
    // Each operation gets its own listener and connection, so bytes_of(0) holds that operation's
    // bytes alone.
    auto connection = connect_printer_by_name("127.0.0.1", printer.port());
    ASSERT_TRUE(connection.ok()) << render_printer_error(connection.error());
    EscPosWriter writer{&connection.value(), WriterMode::immediate, {}};
    auto status = op.run(writer);
    ASSERT_TRUE(status.ok()) << render_printer_error(status.error());
    EXPECT_TRUE(writer.pending.empty());
    close_printer(connection.value());
    EXPECT_EQ(hex(printer.bytes_of(0)), hex(op.immediate));
  }
}

TEST(EscPosWriter, BufferedModeSendsEverythingAtPrintAndCut) {
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    LoopbackListener printer;
    auto connection = connect_printer_by_ip("127.0.0.1", printer.port(), std::chrono::seconds(3));
    ASSERT_TRUE(connection.ok()) << render_printer_error(connection.error());
    EscPosWriter writer{&connection.value(), WriterMode::buffered, {}};
    auto status = op.run(writer);
    ASSERT_TRUE(status.ok()) << render_printer_error(status.error());
    // Flushes everything pending, appends buffered_cut and must leave pending empty.
    auto cut = escpos_print_and_cut(writer);
    ASSERT_TRUE(cut.ok()) << render_printer_error(cut.error());
    EXPECT_TRUE(writer.pending.empty());
    close_printer(connection.value());
    EXPECT_EQ(hex(printer.bytes_of(0)), hex(cat({op.buffered, buffered_cut})));
  }
}

TEST(EscPosWriter, BufferedModeWritesNothingBeforeTheCut) {
  LoopbackListener printer;
  auto connection = connect_printer_by_ip("127.0.0.1", printer.port(), std::chrono::seconds(3));
  ASSERT_TRUE(connection.ok());
  EscPosWriter writer{&connection.value(), WriterMode::buffered, {}};
  ASSERT_TRUE(escpos_initialise(writer).ok());
  ASSERT_TRUE(escpos_justify(writer, Justify::centre).ok());
  ASSERT_TRUE(escpos_text_line(writer, "DAILY REPORT").ok());
  ASSERT_TRUE(escpos_feed(writer, 2).ok());
  // Waiting for the accept and then 200 ms gives any early write time to arrive, so an empty
  // record means nothing was sent.
  ASSERT_TRUE(printer.wait_for_accepted(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(printer.connections()[0].bytes.empty());
  // Four calls leave four pending entries, not the 23 bytes they add up to, so the test expects
  // one entry per call.
  EXPECT_EQ(writer.pending.size(), 4u);
  ASSERT_TRUE(escpos_print_and_cut(writer).ok());
  close_printer(connection.value());
  EXPECT_EQ(hex(printer.bytes_of(0)), hex(cat({{0x1B, 0x40, 0x1B, 0x61, 0x01},
                                               text_bytes("DAILY REPORT"),
                                               {0x1B, 0x64, 0x01, 0x1B, 0x64, 0x02},
                                               buffered_cut})));
}

// Every C0 control byte and DEL, as a text from data might carry them (ESC p opens the drawer).
std::string every_control_byte() {
  // Collects the 32 bytes 0x00 to 0x1F plus DEL, 33 in all, which is why the clean texts hold 33
  // spaces.
  std::string bytes;
  for (int b = 0x00; b < 0x20; ++b) bytes += static_cast<char>(b);
  bytes += '\x7F';
  return bytes;
}

TEST(EscPosWriter, TextsCarryNoControlByteAndKeepTheirWidth) {
  // Each text goes out with every control byte as a space, one byte for one: UTF-8 (Tamil, Latin
  // accents, a four-byte emoji) and the writer's own feed bytes stay as they are. The QR payload
  // is length-prefixed, so the printer never reads it as commands: it keeps every byte.
  const std::string utf8 = "தோசை é \U0001F35B";
  // The tail is ESC, 'p', NUL, 0x19 and 0xFA. The clean form keeps 'p' and 0xFA and turns the
  // three control bytes into spaces, so both strings have the same length.
  const std::string dirty = "A" + every_control_byte() + utf8 + std::string("\x1Bp\x00\x19\xFA", 5);
  const std::string clean = "A" + std::string(33, ' ') + utf8 + " p  \xFA";
  ASSERT_EQ(dirty.size(), clean.size());
  const Bytes feed = {0x1B, 0x64, 0x01};
  for (WriterMode mode : {WriterMode::immediate, WriterMode::buffered}) {
    SCOPED_TRACE(mode == WriterMode::immediate ? "immediate" : "buffered");
    LoopbackListener printer;
    auto connection = connect_printer_by_ip("127.0.0.1", printer.port(), std::chrono::seconds(3));
    ASSERT_TRUE(connection.ok()) << render_printer_error(connection.error());
    EscPosWriter writer{&connection.value(), mode, {}};
    ASSERT_TRUE(escpos_text(writer, dirty).ok());
    ASSERT_TRUE(escpos_text_line(writer, dirty).ok());
    ASSERT_TRUE(escpos_text_line(writer, every_control_byte()).ok());
    ASSERT_TRUE(escpos_qr_code(writer, dirty).ok());
    if (mode == WriterMode::buffered) {
      ASSERT_TRUE(escpos_print_and_cut(writer).ok());
    }
    close_printer(connection.value());
    // The three text calls differ between modes only in where the feeds fall. After them come the
    // unchanged QR bytes and, in buffered mode, the trailing cut.
    const Bytes expected = mode == WriterMode::immediate
                               ? cat({feed, text_bytes(clean), feed, text_bytes(clean), feed,
                                      Bytes(33, ' '), qr_sequence(dirty)})
                               : cat({text_bytes(clean), text_bytes(clean), feed, Bytes(33, ' '),
                                      feed, qr_sequence(dirty), buffered_cut});
    EXPECT_EQ(hex(printer.bytes_of(0)), hex(expected));
  }
}

TEST(EscPosWriter, RefusedOperationsSendNothing) {
  LoopbackListener printer;
  auto connection = connect_printer_by_name("127.0.0.1", printer.port());
  ASSERT_TRUE(connection.ok());
  EscPosWriter writer{&connection.value(), WriterMode::immediate, {}};
  // 65533 bytes plus the three-byte header make a stored length of 65536, one past what the two
  // length bytes can hold.
  const std::string too_long(65533, 'x');
  // Five bytes against the six that a 2x3 raster declares.
  const Bytes rows(5, 0);
  // The cases are evaluated while the array is built, so all four calls run on the writer before
  // any check. Sizes 0 and 9 are refused here, while 8x8 is accepted among the operations above.
  const struct {
    const char* name;
    WriterStatus status;
  } cases[] = {
      {"size 0", escpos_size(writer, 0, 1)},
      {"size 9", escpos_size(writer, 1, 9)},
      {"QR payload beyond 16-bit length", escpos_qr_code(writer, too_long)},
      {"raster rows shorter than declared", escpos_raster(writer, 2, 3, rows)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.status.ok());
    EXPECT_EQ(c.status.error().kind, "Input");
  }
  close_printer(connection.value());
  // An empty record shows that no refused call sent partial bytes before failing.
  EXPECT_TRUE(printer.bytes_of(0).empty());
}

TEST(EscPosWriter, WriteFailuresAreIoErrorsWithTheSystemsDescription) {
  // The printer closes as soon as it accepts; writes then fail once the peer's reset arrives.
  LoopbackListener printer(testkit::ListenerBehaviour{.close_after_bytes = 0});
  auto connection = connect_printer_by_name("127.0.0.1", printer.port());
  ASSERT_TRUE(connection.ok());
  ASSERT_TRUE(printer.wait_for_closed(1));
  EscPosWriter writer{&connection.value(), WriterMode::immediate, {}};
  // The status starts as success so the loop runs at least once. Up to 50 writes 20 ms apart give
  // the reset about a second to arrive, since early writes can still succeed into the local send
  // buffer.
  WriterStatus status = success<Done, PrinterError>(Done{});
  for (int i = 0; i < 50 && status.ok(); ++i) {
    status = escpos_text_line(writer, "line");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, "Io");
  // The message carries the system's description with its error number, in the "(os error N)" form
  // shown in the rendering test below.
  EXPECT_NE(status.error().message.find("(os error "), std::string::npos) << status.error().message;
}

TEST(PrinterError, RenderingQuotesAndEscapesTheMessage) {
  EXPECT_EQ(render_printer_error({"Io", "Connection refused (os error 111)"}),
            "Io(\"Connection refused (os error 111)\")");
  EXPECT_EQ(render_printer_error({"Input", "say \"hi\"\\ now\nthen\ttab\r\x07"}),
            "Input(\"say \\\"hi\\\"\\\\ now\\nthen\\ttab\\r\\u{7}\")");
  // A rendering wrapped in a new Io error, as the report and image commands do for a failed
  // connection.
  PrinterError inner{"Io", "invalid IP address syntax"};
  // Wrapping a rendering escapes its quotes and backslashes again, which gives the doubled quoting
  // the daily report test expects.
  EXPECT_EQ(render_printer_error({"Io", render_printer_error(inner)}),
            "Io(\"Io(\\\"invalid IP address syntax\\\")\")");
}

}  // namespace
}  // namespace morvenline
