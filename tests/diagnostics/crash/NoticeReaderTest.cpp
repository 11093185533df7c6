/*
 * Writes notice files byte by byte, reads them back through CRNotice and checks the fields, the
 * log and the XML that come out. A builder lays down the version, the type, two length-prefixed
 * archives and then a tail that depends on the type: a signal number and text lines, or a third
 * archive for an exception. The order of the builder's calls is the layout of the file, so a test
 * that leaves out or swaps a call makes a different file. Sound files must give a notice even when
 * parts are absent, while broken ones must give none and leave a log line.
 */
#include "CrashTestSupport.h"
#include "diagnostics/crash/CRNoticeArchive.h"
#include "diagnostics/xml/XMLDOMDocument.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <cstring>
#include <stdexcept>

namespace {

// Writes notice files field by field, the way the handlers lay them out.
class NoticeBuilder {
public:
    // Appends the four bytes as they lie in memory, so the file has the byte order of the machine
    // running the test. The builder returns itself, so that calls can be chained in file order.
    NoticeBuilder& int32(int32_t value) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + 4);
        return *this;
    }
    // Archives the dictionary and hands out the length first, then the bytes. If archiving fails,
    // the test is marked as failed and nothing is appended, not even a length.
    NoticeBuilder& block(const platform::Dictionary& dictionary) {
        auto archive = crnotice::archiveDictionary(dictionary);
        EXPECT_TRUE(archive.ok());
        if (!archive)
            return *this;
        int32(int32_t(archive->size()));
        m_bytes.insert(m_bytes.end(), archive->begin(), archive->end());
        return *this;
    }
    // Lays down bytes that are already archived in the same form as block(), length first. This
    // lets a test put an object other than a dictionary where a block is expected.
    NoticeBuilder& archive(const platform::Data& bytes) {
        int32(int32_t(bytes.size()));
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Appends text with neither a length nor a terminator. The string's own size is used, so NUL
    // bytes inside it reach the file.
    NoticeBuilder& raw(const std::string& text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Lays down the part that signal and exception notices share: version, type, user data,
    // environment. The version can be overridden to make a file of another one. The "Shared" key
    // is there so that an exception's parameters can collide with it.
    NoticeBuilder& head(int32_t type, int32_t version = CRNotifier::kNoticeVersion) {
        return int32(version)
            .int32(type)
            .block(userData())
            .block({{"Platform", "iPhone 4S"}, {"Shared", "environment"}});
    }
    static platform::Dictionary userData() {
        return {{CRNotifier::kEnvironmentName, "Release"},
                {CRNotifier::kBundleVersion, "230"},
                {CRNotifier::kExecutable, "zirezudiz"}};
    }
    // Writes what has been gathered so far and returns the path, so the call can stand directly as
    // the reader's argument. The builder is left unchanged and may be written again.
    std::string write(const std::string& folder, const std::string& name) const {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(platform::writeFileAtomically(path, m_bytes));
        return path;
    }
    size_t size() const { return m_bytes.size(); }
    // Shortens the file to the given number of bytes, which can end it in the middle of a block.
    void cut(size_t size) { m_bytes.resize(size); }

private:
    platform::Data m_bytes;
};

// A class of the process whose decoding throws: a block may name any class the process knows.
class UnreadableRecord final : public platform::Coding {
public:
    // The default constructor exists so that a test can make an instance to archive; only the
    // decoding constructor below throws. Nothing is encoded, so the failure comes from the class
    // itself and not from its data.
    UnreadableRecord() = default;
    explicit UnreadableRecord(platform::KeyedUnarchiver&) {
        throw std::runtime_error("record beyond repair");
    }
    std::string className() const override { return "UnreadableRecord"; }
    void encodeWithCoder(platform::KeyedArchiver&) const override {}
};

using NoticeReaderTest = CrashTest;

// A recognised line gives five parts: the raw line, the index, the binary's name, the description
// and the address. An unrecognised one gives the raw line alone.
TEST_F(NoticeReaderTest, bothStackLineShapesBecomeFramesAndOddLinesStay) {
    struct Case {
        const char* line;
        std::vector<std::string> frame;
    };
    // The first shape carries its own index, 3, so the 7 passed in is ignored. The bracketed shape
    // has none and takes the 7. Its path is cut to the last component, its symbol is demangled,
    // and without a symbol only the address and the offset are left, as in "0x7f00aa03bd60 +
    // 0x3bd60".
    const Case cases[] = {
        {"3   zirezudiz   0x0001a2b4 -[MeterController tick] + 12",
         {"3   zirezudiz   0x0001a2b4 -[MeterController tick] + 12", "3", "zirezudiz",
          "0x0001a2b4 -[MeterController tick] + 12", "0x0001a2b4"}},
        {"/opt/app/zirezudiz(_ZN15MeterController4tickEv+0x1a) [0x4005d1]",
         {"/opt/app/zirezudiz(_ZN15MeterController4tickEv+0x1a) [0x4005d1]", "7", "zirezudiz",
          "0x4005d1 MeterController::tick() + 0x1a", "0x4005d1"}},
        {"/lib/x86_64-linux-gnu/libc.so.6(+0x3bd60) [0x7f00aa03bd60]",
         {"/lib/x86_64-linux-gnu/libc.so.6(+0x3bd60) [0x7f00aa03bd60]", "7", "libc.so.6",
          "0x7f00aa03bd60 + 0x3bd60", "0x7f00aa03bd60"}},
        {"something else entirely", {"something else entirely"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CRNotice::frameForLine(c.line, 7), c.frame);
    }
}

TEST_F(NoticeReaderTest, aSignalNoticeReadsItsStackAndPicksTheApplicationsFrame) {
    NoticeBuilder builder;
    // In a signal notice the signal number follows the two blocks, and the stack text runs from
    // there to the end of the file.
    builder.head(CRNotifier::kSignalNotice).int32(11);
    builder.raw(
        "/opt/zirezudiz(_ZN10crnotifier12_GLOBAL__N_116ht_handle_signalEiP9siginfo_tPv+0x2c) [0x51a0]\n");
    builder.raw("/lib/libc.so.6(+0x3bd60) [0x7f0003bd60]\n\n");
    // The NUL is added as a char of its own, because a literal holding it would end there when
    // turned into a string. Once the reader drops it, "zirezu" and "diz" join into the
    // executable's name, and only then can this frame be taken for the application's.
    builder.raw(std::string("/opt/zirezu") + '\0' + "diz(_ZN5Meter4tickEv+0x1a) [0x4005d1]\n");
    builder.raw("an odd line\n");
    const std::string path = builder.write(CRNotifier::pathForNoticesDirectory(), "a.crashnotice");
    auto notice = CRNotice::noticeWithContentsOfFile(path);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->exceptionName, strsignal(11));
    // The NUL byte is dropped, the empty line too; the handler's own frame is passed over.
    ASSERT_EQ(notice->callStack.size(), 4u);
    EXPECT_EQ(notice->action, "0x4005d1 Meter::tick() + 0x1a");
    // A signal brings no reason of its own, so the chosen frame serves as both action and reason.
    EXPECT_EQ(notice->exceptionReason, notice->action);
    EXPECT_EQ(notice->callStack[3], CRNotice::Frame{"an odd line"});

    const std::string xml = notice->crashXMLString();
    EXPECT_TRUE(xmllintAccepts(xml)) << xml;
    auto document = XMLDOMDocument::fromXMLString(xml);
    ASSERT_TRUE(document.ok());
    auto lines = document->nodesForXPath("/notice/error/backtrace/line");
    ASSERT_TRUE(lines.ok() && lines->has_value());
    ASSERT_EQ((*lines)->size(), 4u);
    // The odd line is still sent, as its own text.
    EXPECT_EQ(XMLDOMElement((**lines)[3]).attributeForName("method")->stringValue(), "an odd line");
    auto action = document->nodesForXPath("/notice/request/action");
    ASSERT_TRUE(action.ok() && action->has_value() && !(*action)->empty());
    EXPECT_EQ((**action)[0].stringValue(), "0x4005d1 Meter::tick() + 0x1a");
}

TEST_F(NoticeReaderTest, onlyTheSignalHandlersOwnFrameIsPassedOver) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* action;
    };
    // Demangles to ht_handle_signal inside an unnamed namespace of crnotifier. It lies in the
    // application's own binary, so the binary's name alone cannot tell it from the frame that
    // faulted.
    const std::string handler =
        "/opt/zirezudiz(_ZN10crnotifier12_GLOBAL__N_116ht_handle_signalEiP9siginfo_tPv+0x2c) [0x51a0]";
    // A null action stands for a stack with no application frame beyond the handler. The second
    // case guards against matching too loosely: handleSignal of MeterController must be reported,
    // not skipped in favour of the Meter::tick() below it.
    const Case kCases[] = {
        {"the handler, then the application",
         {handler, "/opt/zirezudiz(_ZN5Meter4tickEv+0x1a) [0x4005d1]"},
         "0x4005d1 Meter::tick() + 0x1a"},
        // A function of the application's own that merely has a like name is where it faulted.
        {"the handler, then an application function named like a handler",
         {handler, "/opt/zirezudiz(_ZN15MeterController12handleSignalEv+0x10) [0x4006a0]",
          "/opt/zirezudiz(_ZN5Meter4tickEv+0x1a) [0x4005d1]"},
         "0x4006a0 MeterController::handleSignal() + 0x10"},
        {"the platform's shape",
         {"0   zirezudiz   0x000051a0 ht_handle_signal + 44",
          "1   zirezudiz   0x0001a2b4 -[Meter tick] + 12"},
         "0x0001a2b4 -[Meter tick] + 12"},
        {"the handler alone", {handler}, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        NoticeBuilder builder;
        builder.head(CRNotifier::kSignalNotice).int32(11);
        for (const auto& line : c.lines)
            builder.raw(line + "\n");
        auto notice = CRNotice::noticeWithContentsOfFile(
            builder.write(CRNotifier::pathForNoticesDirectory(), "h.crashnotice"));
        ASSERT_TRUE(notice.has_value());
        if (c.action) {
            EXPECT_EQ(notice->action, std::string(c.action));
            EXPECT_EQ(notice->exceptionReason, std::string(c.action));
        } else {
            EXPECT_FALSE(notice->action.has_value());
            EXPECT_EQ(notice->exceptionReason, "Application recieved signal");
        }
    }
}

TEST_F(NoticeReaderTest, aSignalNoticeWithoutAnApplicationFrameKeepsTheFixedReason) {
    NoticeBuilder builder;
    // The single frame belongs to libc.so.6 and not to zirezudiz, so no action can be picked even
    // though the line itself is well formed.
    builder.head(CRNotifier::kSignalNotice).int32(6).raw("/lib/libc.so.6(abort+0x10) [0x10]\n");
    auto notice = CRNotice::noticeWithContentsOfFile(
        builder.write(CRNotifier::pathForNoticesDirectory(), "b.crashnotice"));
    ASSERT_TRUE(notice.has_value());
    EXPECT_FALSE(notice->action.has_value());
    EXPECT_EQ(notice->exceptionReason, "Application recieved signal");
}

// A stack line holding a carriage return or a line break is still a frame: the pattern's dot
// matches line separators.
TEST_F(NoticeReaderTest, aStackLineHoldingALineSeparatorIsStillAFrame) {
    struct Case {
        std::string line;
        std::vector<std::string> frame;
    };
    const Case cases[] = {
        {"2   zirezudiz   0x00401234 first_function + 52\r",
         {"2   zirezudiz   0x00401234 first_function + 52\r", "2", "zirezudiz",
          "0x00401234 first_function + 52\r", "0x00401234"}},
        {"4   My\r\nApp   0x0040abcd -[Meter\ntick] + 8",
         {"4   My\r\nApp   0x0040abcd -[Meter\ntick] + 8", "4", "My\r\nApp", "0x0040abcd -[Meter\ntick] + 8",
          "0x0040abcd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CRNotice::frameForLine(c.line, 7), c.frame);
    }

    // A signal notice's lines are split at line feeds only: the carriage return stays in the
    // application's frame, which is still the action and the reason.
    NoticeBuilder signal;
    // Only the added line feed ends the line. A reader that also split at the carriage return, or
    // trimmed it, would lose the last character that the action is expected to have.
    signal.head(CRNotifier::kSignalNotice).int32(11).raw(cases[0].line + "\n");
    auto notice = CRNotice::noticeWithContentsOfFile(
        signal.write(CRNotifier::pathForNoticesDirectory(), "cr.crashnotice"));
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->action, "0x00401234 first_function + 52\r");
    EXPECT_EQ(notice->exceptionReason, notice->action);

    // An exception's stack entry may hold a line break of its own.
    NoticeBuilder exception;
    // An exception notice has a third block in place of the signal number and the text. Its stack
    // is an array with one entry to a frame, so a line feed inside an entry separates nothing.
    exception.head(CRNotifier::kExceptionNotice)
        .block({{CRNotifier::kExceptionName, "std::logic_error"},
                {CRNotifier::kCallStack,
                 platform::Array{platform::Value("1   zirezudiz   0x20 -[Meter tick:]\r\n + 4")}}});
    notice = CRNotice::noticeWithContentsOfFile(
        exception.write(CRNotifier::pathForNoticesDirectory(), "crlf.crashnotice"));
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->action, "0x20 -[Meter tick:]\r\n + 4");
}

TEST_F(NoticeReaderTest, anExceptionNoticeMergesItsParametersAndKeepsWhatIsPresent) {
    NoticeBuilder builder;
    builder.head(CRNotifier::kExceptionNotice)
        .block(
            {{CRNotifier::kExceptionName, "std::logic_error"},
             {CRNotifier::kCallStack, platform::Array{platform::Value("0   zirezudiz   0x10 start + 1")}},
             {CRNotifier::kExceptionParameters, platform::Dictionary{{"Shared", "parameter"}, {"Extra", 3}}},
             {CRNotifier::kController, "MeterController"}});
    auto notice = CRNotice::noticeWithContentsOfFile(
        builder.write(CRNotifier::pathForNoticesDirectory(), "c.crashnotice"));
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->exceptionName, "std::logic_error");
    // No reason: only the reason is missing, the stack and the controller are not lost.
    EXPECT_FALSE(notice->exceptionReason.has_value());
    EXPECT_EQ(notice->controller, "MeterController");
    EXPECT_EQ(notice->action, "0x10 start + 1");
    // The environment block said "environment" for this key; the exception's parameters are merged
    // over it and win.
    EXPECT_EQ(notice->environmentInfo["Shared"].asString(), "parameter");

    const std::string xml = notice->crashXMLString();
    EXPECT_TRUE(xmllintAccepts(xml)) << xml;
    auto document = XMLDOMDocument::fromXMLString(xml);
    ASSERT_TRUE(document.ok());
    struct Expectation {
        const char* path;
        const char* text;
    };
    // The missing reason shows up as "(null)" after the exception's name in the message. The
    // number 3 given for "Extra" is written as text.
    const Expectation expected[] = {
        {"/notice/@version", "2.1"},
        {"/notice/api-key", ""}, // no key without a started notifier
        {"/notice/notifier/name", "Crash Notifier"},
        {"/notice/notifier/version", "3.1"},
        {"/notice/error/class", "std::logic_error"},
        {"/notice/error/message", "std::logic_error: (null)"},
        {"/notice/request/url", ""},
        {"/notice/request/component", "MeterController"},
        {"/notice/request/cgi-data/var[@key='Shared']", "parameter"},
        {"/notice/request/cgi-data/var[@key='Extra']", "3"},
        {"/notice/server-environment/environment-name", "Release"},
        {"/notice/server-environment/app-version", "230"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        auto found = document->nodesForXPath(e.path);
        ASSERT_TRUE(found.ok() && found->has_value());
        // Exactly one node for each path also proves that the merged "Shared" key is sent once and
        // not once from each source.
        ASSERT_EQ((*found)->size(), 1u);
        // An element without text may answer none, which is taken here as equal to an empty
        // string.
        EXPECT_EQ((**found)[0].stringValue().value_or(""), e.text);
    }
}

TEST_F(NoticeReaderTest, unreadableFilesGiveNoNoticeAndSayWhy) {
    const std::string folder = CRNotifier::pathForNoticesDirectory();
    NoticeBuilder good;
    good.head(CRNotifier::kSignalNotice).int32(11).raw("line\n");
    NoticeBuilder old;
    old.head(CRNotifier::kSignalNotice, 4);
    NoticeBuilder cut = good;
    // The version, the type and the first length take 12 bytes, so 18 bytes of the first archive
    // remain and its length promises more than the file holds.
    cut.cut(30);
    NoticeBuilder huge;
    // The largest 32-bit length with no bytes behind it: the reader has to compare it with what is
    // left in the file before using it.
    huge.int32(5).int32(1).int32(0x7fffffff);
    NoticeBuilder negative;
    // Turned into an unsigned size, -8 would be a huge length, so the sign has to be checked as
    // well.
    negative.int32(5).int32(1).int32(-8);
    NoticeBuilder garbage;
    // The length of 8 matches the text exactly. The bounds are therefore in order and only the
    // decoding can refuse the block.
    garbage.int32(5).int32(1).int32(8).raw("notplist");
    struct Case {
        const char* name;
        std::string path;
    };
    // The files are written while this table is built. The first one has sound contents, so
    // nothing but its extension can be the cause of its refusal.
    const Case cases[] = {
        {"wrong extension", good.write(folder, "x.txt")},
        {"old version", old.write(folder, "old.crashnotice")},
        {"cut short", cut.write(folder, "cut.crashnotice")},
        {"block longer than the file", huge.write(folder, "huge.crashnotice")},
        {"negative length", negative.write(folder, "negative.crashnotice")},
        {"block that is no archive", garbage.write(folder, "garbage.crashnotice")},
        {"no file", folder + "/missing.crashnotice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that a line logged for one file cannot satisfy the check
        // for the next.
        platform::LogCapture capture;
        EXPECT_FALSE(CRNotice::noticeWithContentsOfFile(c.path).has_value());
        EXPECT_TRUE(capture.contains("[CrashNotifier] "));
    }
}

TEST_F(NoticeReaderTest, aBlockWhoseDecodingThrowsGivesNoNoticeAndSaysWhy) {
    // The class has to be known to the unarchiver, otherwise decoding could fail before it reaches
    // the throwing constructor.
    platform::KeyedUnarchiver::registerClass<UnreadableRecord>("UnreadableRecord");
    auto record = platform::archiveRootObject(UnreadableRecord());
    ASSERT_TRUE(record.ok());
    NoticeBuilder builder;
    // The record takes the place of the user data, the first block read, so nothing after it is
    // needed.
    builder.int32(CRNotifier::kNoticeVersion).int32(CRNotifier::kSignalNotice).archive(*record);
    const std::string path = builder.write(CRNotifier::pathForNoticesDirectory(), "throws.crashnotice");
    platform::LogCapture capture;
    std::optional<CRNotice> notice;
    // The exception must be caught inside the reader. The optional is declared outside the macro
    // so that the result can still be examined afterwards.
    EXPECT_NO_THROW(notice = CRNotice::noticeWithContentsOfFile(path));
    EXPECT_FALSE(notice.has_value());
    EXPECT_TRUE(capture.contains("[CrashNotifier] record beyond repair"));
}

TEST_F(NoticeReaderTest, anUnknownTypeKeepsTheBlocksOnly) {
    NoticeBuilder builder;
    // Type 3 is neither a signal nor an exception. The reader cannot know how the tail is laid
    // out, so it leaves it alone and keeps what the two blocks gave.
    builder.head(3).raw("ignored");
    auto notice = CRNotice::noticeWithContentsOfFile(
        builder.write(CRNotifier::pathForNoticesDirectory(), "t.crashnotice"));
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->callStack.empty());
    EXPECT_FALSE(notice->action.has_value());
    EXPECT_EQ(notice->environmentName, "Release");
}

TEST_F(NoticeReaderTest, aVeryLongStackLineIsKeptRawAndTheNoticeStillReads) {
    // One line of a megabyte: the line patterns must not recurse through it.
    const std::string line = "0   zirezudiz   0x10 " + std::string(1 << 20, 'x');
    EXPECT_EQ(CRNotice::frameForLine(line, 0), CRNotice::Frame{line});
    NoticeBuilder builder;
    builder.head(CRNotifier::kSignalNotice).int32(11).raw(line + "\n1   zirezudiz   0x20 main + 4\n");
    auto notice = CRNotice::noticeWithContentsOfFile(
        builder.write(CRNotifier::pathForNoticesDirectory(), "long.crashnotice"));
    ASSERT_TRUE(notice.has_value());
    ASSERT_EQ(notice->callStack.size(), 2u);
    EXPECT_EQ(notice->callStack[0].size(), 1u);
    // The raw frame has no binary or description to offer, so the search moves on to the second
    // line.
    EXPECT_EQ(notice->action, "0x20 main + 4");
}

TEST_F(NoticeReaderTest, theDescriptionNamesEveryPropertyAndMarksTheAbsentOnes) {
    NoticeBuilder builder;
    builder.head(CRNotifier::kSignalNotice).int32(11).raw("2   zirezudiz   0x30 tick + 8\n");
    auto notice = CRNotice::noticeWithContentsOfFile(
        builder.write(CRNotifier::pathForNoticesDirectory(), "d.crashnotice"));
    ASSERT_TRUE(notice.has_value());
    const std::string text = notice->description();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The address differs from run to run and is left out.
    EXPECT_EQ(text.rfind("<CRNotice: 0x", 0), 0u) << text;
    // Values with a space or other special characters stand in quotes, plain words and numbers do
    // not.
    const char* expected[] = {
        "environmentName = Release;",
        "bundleVersion = 230;",
        "exceptionName = \"Segmentation fault\";",
        "exceptionReason = \"0x30 tick + 8\";",
        "controller = <null>;",
        "action = \"0x30 tick + 8\";",
        "executable = zirezudiz;",
        "Platform = \"iPhone 4S\";", // inside environmentInfo
        "\"0x30 tick + 8\"",         // inside callStack
        "noticeVersion = 5;",
    };
    for (const char* part : expected)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_NE(text.find("environmentInfo = "), std::string::npos) << text;
    EXPECT_NE(text.find("callStack = "), std::string::npos) << text;
}

} // namespace
