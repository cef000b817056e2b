/*
 * Runs print_image_bill end to end against loopback listeners that play the printer, and checks
 * the exact raster job bytes, the log lines on stdout and that the temporary picture is gone
 * afterwards. A fixture points the temporary-directory variable at a fresh directory for each test
 * and restores it afterwards, so files_left can list what the command leaves in its Morvenline
 * folder. Helpers build PNG data URLs and the expected byte job, and read back the raster header
 * the printer received. save_new_image_file is also tested directly for same-stamp names, links in
 * the way and creation errors.
 */
#include "image_bill.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commands.hpp"
#include "printing/png_fixtures.hpp"
#include "support/environment.hpp"
#include "support/loopback_listener.hpp"
#include "support/text_match.hpp"
#include "temp_image_file.hpp"

namespace morvenline {
namespace {

using nlohmann::json;
using testkit::Picture;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Each test gets a temporary directory of its own (the command takes the system's from TMPDIR, or
// TMP on Windows), so it can see exactly which files the command leaves behind.
class ImageBill : public testing::Test {
 protected:
  // The process id and the static counter together make each test's directory name differ between
  // tests of one run and between concurrent runs.
  void SetUp() override {
    static int counter = 0;
    tmp_ = fs::temp_directory_path() /
           ("image_bill_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::create_directories(tmp_);
    // The old value is kept before it is overridden, so TearDown can put it back, or unset the
    // variable if there was none.
    const char* previous = std::getenv(testkit::temp_directory_variable);
    if (previous) previous_tmpdir_ = previous;
    testkit::set_environment(testkit::temp_directory_variable, tmp_.string());
  }
  // Restores the environment before deleting the directory; remove_all also clears anything the
  // command left behind.
  void TearDown() override {
    if (previous_tmpdir_)
      testkit::set_environment(testkit::temp_directory_variable, *previous_tmpdir_);
    else
      testkit::unset_environment(testkit::temp_directory_variable);
    fs::remove_all(tmp_);
  }

  // The folder where the command saves its pictures, under the temporary directory set in SetUp.
  fs::path folder() const { return tmp_ / "Morvenline"; }
  std::vector<std::string> files_left() const {
    std::vector<std::string> names;
    // Returns an empty list when the folder does not exist, so a test that stops before saving
    // still passes the emptiness check.
    if (fs::is_directory(folder()))
      for (const auto& entry : fs::directory_iterator(folder()))
        names.push_back(entry.path().filename().string());
    return names;
  }

  struct Run {
    CommandReply reply;
    std::string out, err;
  };
  // Captures stdout and stderr around a single call and returns them with the reply; port and
  // width go into the JSON as unsigned numbers.
  static Run print(const std::string& base64, const std::string& ip, std::uint16_t port,
                   std::uint32_t width) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CommandReply reply = print_image_bill(
        CommandArgs{json{{"base64Image", base64}, {"ip", ip}, {"port", port}, {"width", width}}});
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {std::move(reply), std::move(out), std::move(err)};
  }

  fs::path tmp_;
  std::optional<std::string> previous_tmpdir_;
};

// Prefixes the PNG's base64 with the data URL header; the command also accepts bare base64, as a
// later test checks.
std::string data_url(const Picture& p) {
  return "data:image/png;base64," + testkit::base64_encode(testkit::png_bytes(p));
}

// Buffered job of a raster: initialise, centre, cancel, GS v 0, feed 5, cut.
Bytes image_job(std::uint16_t width_bytes, std::uint16_t height, const Bytes& rows) {
  Bytes b = {0x1B, 0x40, 0x1B, 0x61, 0x01, 0x18, 0x1D, 0x76, 0x30, 0x00};
  // The row-byte width and the height follow as little-endian 16-bit pairs, so 68 becomes 0x44,
  // 0x00.
  b.insert(
      b.end(),
      {static_cast<std::uint8_t>(width_bytes & 0xFF), static_cast<std::uint8_t>(width_bytes >> 8),
       static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8)});
  // The rows are packed one bit per pixel, so rows holds width_bytes * height bytes.
  b.insert(b.end(), rows.begin(), rows.end());
  // Seven trailing bytes; together with the 14 leading ones, this gives job sizes of 14 + rows +
  // 7.
  b.insert(b.end(), {0x1B, 0x64, 0x05, 0x1D, 0x56, 0x41, 0x00});
  return b;
}

// The raster header's row bytes and height, as the printer received them.
std::pair<unsigned, unsigned> raster_header(const Bytes& job) {
  // The job needs ten prefix bytes plus four header bytes; a shorter job, such as a connection
  // that received nothing, reads as {0, 0}.
  if (job.size() < 14) return {0, 0};
  // Bytes 10 and 11 hold the row bytes and bytes 12 and 13 the height, low byte first.
  return {job[10] | job[11] << 8u, job[12] | job[13] << 8u};
}

TEST_F(ImageBill, PrintsThePictureUnscaledWhenItFitsAndCleansUp) {
  // 544 x 3: left half black, right half white, except row 1 which is all white.
  Picture p = Picture::filled(544, 3, 255, 255, 255);
  // 544 / 8 = 68 bytes per row. The 272 black pixels of rows 0 and 2 fill 272 / 8 = 34 bytes with
  // 0xFF, since a set bit marks black.
  for (std::uint32_t y : {0u, 2u})
    for (std::uint32_t x = 0; x < 272; ++x) p.set(x, y, 0, 0, 0);
  testkit::LoopbackListener printer;
  // At 544 pixels the picture fits within 576, so it is printed without scaling.
  Run run = print(data_url(p), "127.0.0.1", printer.port(), 576);
  ASSERT_TRUE(run.reply.ok()) << run.reply.error();
  EXPECT_EQ(run.reply.value(), json(nullptr));

  Bytes rows;
  for (int y = 0; y < 3; ++y) {
    Bytes row(68, 0);
    if (y != 1) std::fill(row.begin(), row.begin() + 34, 0xFF);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  // Waits for one closed connection, so bytes_of(0) holds the complete job.
  ASSERT_TRUE(printer.wait_for_closed(1));
  EXPECT_EQ(testkit::hex(printer.bytes_of(0)), testkit::hex(image_job(68, 3, rows)));

  std::string port = std::to_string(printer.port());
  const std::string attempt = "Attempting graphic print to 127.0.0.1:" + port + ", Width: 576\n";
  const std::string deleted = "Successfully deleted temporary image file.\n";
  // The middle line names the saved file. Its stamp varies, so only the prefix and the .png suffix
  // are fixed, and the part between them must be a number.
  ASSERT_TRUE(run.out.starts_with(attempt) && run.out.ends_with(deleted)) << run.out;
  EXPECT_THAT(run.out.substr(attempt.size(), run.out.size() - attempt.size() - deleted.size()),
              testkit::IsNumberBetween(
                  "Successfully saved image to: " + (folder() / "bill_image_").string(), ".png\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::is_directory(folder()));
  // The folder remains, but the picture saved in it was deleted.
  EXPECT_THAT(files_left(), testing::IsEmpty());
}

TEST_F(ImageBill, DataUrlAndBareBase64PrintTheSameRaster) {
  Picture p = Picture::filled(40, 30, 255, 255, 255);
  for (std::uint32_t i = 0; i < 30; ++i) p.set(i, i, 0, 0, 0);
  std::string bare = testkit::base64_encode(testkit::png_bytes(p));
  testkit::LoopbackListener printer;
  // Both calls use the same listener, and bytes_of numbers its connections in arrival order.
  ASSERT_TRUE(print("data:image/png;base64," + bare, "127.0.0.1", printer.port(), 576).reply.ok());
  ASSERT_TRUE(print(bare, "127.0.0.1", printer.port(), 576).reply.ok());
  ASSERT_TRUE(printer.wait_for_closed(2));
  EXPECT_EQ(printer.bytes_of(0), printer.bytes_of(1));
  // 40 pixels make 5 row bytes, and the 30 rows are printed unscaled.
  EXPECT_EQ(raster_header(printer.bytes_of(0)), std::make_pair(5u, 30u));
}

TEST_F(ImageBill, WiderPicturesAreFittedIntoTheWidthSquare) {
  // A picture wider than max_width is scaled to fit a max_width square, keeping its proportions.
  // For example, 1000 x 3000 becomes 576 * 1000 / 3000 = 192 wide by 576 tall, which is 24 row
  // bytes. 577 x 2000 becomes 166 wide, and its rows round up to 21 bytes. A picture no wider than
  // max_width is printed as it is, however tall.
  struct Case {
    std::uint32_t width, height, max_width;
    unsigned row_bytes, printed_height;
  } cases[] = {
      {1000, 3000, 576, 24, 576},  // 192 x 576
      {577, 2000, 576, 21, 576},   // 166 x 576
      {600, 400, 576, 72, 384},    // 576 x 384
      {544, 2000, 576, 68, 2000},  // unscaled
      {50, 20, 0, 1, 1},           // width 0: one pixel
  };
  testkit::LoopbackListener printer;
  std::size_t index = 0;
  for (const auto& c : cases) {
    Run run = print(data_url(Picture::filled(c.width, c.height, 0, 0, 0)), "127.0.0.1",
                    printer.port(), c.max_width);
    ASSERT_TRUE(run.reply.ok()) << run.reply.error();
    // Each case adds one connection, so index + 1 closed connections mean this case's job has
    // fully arrived.
    ASSERT_TRUE(printer.wait_for_closed(index + 1));
    Bytes job = printer.bytes_of(index++);
    EXPECT_EQ(raster_header(job), std::make_pair(c.row_bytes, c.printed_height))
        << c.width << "x" << c.height;
    // Checks that the whole job is header, packed rows and trailer, with nothing else around them.
    EXPECT_EQ(job.size(), 14 + c.row_bytes * c.printed_height + 7);
  }
  EXPECT_THAT(files_left(), testing::IsEmpty());
}

TEST_F(ImageBill, Base64WithSpacesOrLineBreaksFailsBeforeAnyFile) {
  std::string good = testkit::base64_encode(testkit::png_bytes(Picture::filled(8, 8, 0, 0, 0)));
  struct Case {
    // InvalidByte gives an offset into the base64 text and the byte value. In the data URL case
    // the offset counts from after the prefix, which is why the newline is still at 12.
    std::string text, reply;
  } cases[] = {
      {good.substr(0, 8) + " " + good.substr(8),
       "Failed to decode base64 image: InvalidByte(8, 32)"},
      {"data:image/png;base64," + good.substr(0, 12) + "\n" + good.substr(12),
       "Failed to decode base64 image: InvalidByte(12, 10)"},
      {good + "\n",
       "Failed to decode base64 image: InvalidByte(" + std::to_string(good.size()) + ", 10)"},
      {good.substr(0, good.size() - 1), "Failed to decode base64 image: InvalidPadding"},
  };
  testkit::LoopbackListener printer;
  for (const auto& c : cases) {
    Run run = print(c.text, "127.0.0.1", printer.port(), 576);
    // Decoding fails before anything is saved or connected: only the attempt line is printed, and
    // the folder stays empty.
    ASSERT_FALSE(run.reply.ok());
    EXPECT_EQ(run.reply.error(), c.reply);
    EXPECT_EQ(run.out, "Attempting graphic print to 127.0.0.1:" + std::to_string(printer.port()) +
                           ", Width: 576\n");
    EXPECT_THAT(files_left(), testing::IsEmpty());
  }
  // A single listener served every case and accepted no connection at all.
  EXPECT_EQ(printer.connection_count(), 0u);
}

// Each of these failures happens after the picture is saved, and the file must still be deleted.
TEST_F(ImageBill, PrintFailuresStillDeleteTheSavedFile) {
  testkit::LoopbackListener printer;
  std::string picture = data_url(Picture::filled(16, 16, 0, 0, 0));
  struct Case {
    std::string what, base64, ip;
    std::uint32_t width;
    std::string reply;
  } cases[] = {
      {"width 580", picture, "127.0.0.1", 580,
       "Print failed: Input(\"bit image max width must be a multiple of 8\")"},
      {"host name", picture, "printer.local", 576,
       "Print failed: Io(\"Io(\\\"invalid IP address syntax\\\")\")"},
      {"not a PNG", "aGVsbG8gcHJpbnRlcg==", "127.0.0.1", 576, "Print failed: Io(\""},
  };
  for (const auto& c : cases) {
    Run run = print(c.base64, c.ip, printer.port(), c.width);
    ASSERT_FALSE(run.reply.ok()) << c.what;
    // Only the start of the message is fixed, because the not-a-PNG error's text continues with
    // the decoder's own wording.
    EXPECT_THAT(run.reply.error(), testing::StartsWith(c.reply)) << c.what;
    EXPECT_THAT(run.out, testing::HasSubstr("Successfully saved image to: ")) << c.what;
    EXPECT_THAT(run.out, testing::EndsWith("Successfully deleted temporary image file.\n"))
        << c.what;
    EXPECT_THAT(files_left(), testing::IsEmpty()) << c.what;
  }
  // The printer was reached twice (width 580, not a PNG) and received nothing.
  ASSERT_TRUE(printer.wait_for_closed(2));
  // The connections were opened but no bytes were written before the error.
  for (const auto& connection : printer.connections()) EXPECT_TRUE(connection.bytes.empty());
}

TEST_F(ImageBill, StalledPrinterFailsWithinTheTimeOut) {
  testkit::FullBacklogListener stalled;
  auto start = std::chrono::steady_clock::now();
  // The stalled listener makes the send wait until the command gives up.
  Run run = print(data_url(Picture::filled(8, 8, 0, 0, 0)), "127.0.0.1", stalled.port(), 576);
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(run.reply.ok());
  EXPECT_THAT(run.reply.error(), testing::StartsWith("Print failed: Io(\"Io(\\\""));
  // The window requires the command to wait a while and then give up, neither failing at once nor
  // hanging.
  EXPECT_GE(elapsed, std::chrono::seconds(9));
  EXPECT_LT(elapsed, std::chrono::seconds(25));
  EXPECT_THAT(files_left(), testing::IsEmpty());
}

// Two threads save and print at the same moment with different pictures and different printers.
// Each printer must receive only its own raster, so saved files of one second must not be shared.
TEST_F(ImageBill, CallsInTheSameSecondEachPrintTheirOwnPicture) {
  testkit::LoopbackListener black_printer, white_printer;
  std::string black = data_url(Picture::filled(16, 4, 0, 0, 0));
  std::string white = data_url(Picture::filled(16, 4, 255, 255, 255));
  for (int round = 0; round < 5; ++round) {
    CommandReply a, b;
    std::thread first([&] {
      a = print_image_bill(CommandArgs{json{{"base64Image", black},
                                            {"ip", "127.0.0.1"},
                                            {"port", black_printer.port()},
                                            {"width", 576}}});
    });
    std::thread second([&] {
      b = print_image_bill(CommandArgs{json{{"base64Image", white},
                                            {"ip", "127.0.0.1"},
                                            {"port", white_printer.port()},
                                            {"width", 576}}});
    });
    first.join();
    second.join();
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
  }
  ASSERT_TRUE(black_printer.wait_for_closed(5));
  ASSERT_TRUE(white_printer.wait_for_closed(5));
  for (std::size_t i = 0; i < 5; ++i) {
    // 16 x 4 black makes 2 row bytes per row and 8 bytes of 0xFF; white is all zero bits.
    EXPECT_EQ(black_printer.bytes_of(i), image_job(2, 4, Bytes(8, 0xFF)));
    EXPECT_EQ(white_printer.bytes_of(i), image_job(2, 4, Bytes(8, 0x00)));
  }
  EXPECT_THAT(files_left(), testing::IsEmpty());
}

TEST_F(ImageBill, FilesOfOneSecondGetNamesOfTheirOwn) {
  fs::create_directories(folder());
  // Both saves use the same stamp. The second must not reuse the first name, so it gets a _2
  // suffix.
  auto first = save_new_image_file(folder(), 1700000000, Bytes{1});
  auto second = save_new_image_file(folder(), 1700000000, Bytes{2});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value().filename(), "bill_image_1700000000.png");
  EXPECT_EQ(second.value().filename(), "bill_image_1700000000_2.png");
  std::ifstream in(first.value(), std::ios::binary);
  EXPECT_EQ(in.get(), 1);  // the first file kept its content
}

TEST_F(ImageBill, ALinkInTheFilesPlaceIsNeverFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows (and Wine makes none)";
#endif
  fs::create_directories(folder());
  // The link points at a path that does not exist, so writing through it would create that path.
  // Its absence afterwards shows the link was left alone and the next name was used.
  fs::create_symlink(tmp_ / "elsewhere", folder() / "bill_image_1700000001.png");
  auto beside = save_new_image_file(folder(), 1700000001, Bytes{3});
  ASSERT_TRUE(beside.ok());
  EXPECT_EQ(beside.value().filename(), "bill_image_1700000001_2.png");
  EXPECT_FALSE(fs::exists(tmp_ / "elsewhere"));
}

TEST_F(ImageBill, AFileThatCannotBeCreatedIsReportedWithTheCLibrarysText) {
  // errno values read in the generic category: "No such file or directory", where the Win32
  // table would say "The system cannot find the file specified." (and "Out of paper" for a
  // full disk).
  auto saved = save_new_image_file(tmp_ / "absent", 1700000000, Bytes{1});
  ASSERT_FALSE(saved.ok());
  // The message comes from the generic category, not the system category.
  EXPECT_EQ(saved.error(), std::generic_category().message(ENOENT));
}

TEST_F(ImageBill, FolderThatCannotBeMadeIsReported) {
  // A regular file with the folder's name makes creating the folder fail. Port 9 is never
  // contacted because the command stops first.
  std::ofstream(folder()) << "a file where the folder should be";
  Run run = print(data_url(Picture::filled(8, 8, 0, 0, 0)), "127.0.0.1", 9, 576);
  ASSERT_FALSE(run.reply.ok());
  EXPECT_THAT(run.reply.error(), testing::StartsWith("Failed to create Morvenline directory: "));
  // A reason must follow the prefix.
  EXPECT_GT(run.reply.error().size(),
            std::string("Failed to create Morvenline directory: ").size());
}

TEST_F(ImageBill, MalformedCallsDoNothing) {
  testkit::LoopbackListener printer;
  testing::internal::CaptureStdout();
  CommandReply reply = print_image_bill(CommandArgs{json{
      {"base64Image", "QUJD"}, {"ip", "127.0.0.1"}, {"port", printer.port()}, {"width", -576}}});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "invalid args `width` for command `print_image_bill`: invalid value: integer `-576`, "
            "expected u32");
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(printer.connection_count(), 0u);
}

}  // namespace
}  // namespace morvenline
