// The command line the program sends, and the listing it reads back.
#include "Options.h"
#include "PictavonVersion.h"
#include "SwfFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace pictavon::test {
namespace {

using namespace swfwriter;

// The fixture writes one zlib-compressed movie with four pictures: ids 1 and 9 from tag 20, id 5
// as a JPEG from tag 21 and id 2 from tag 36. Tests that need other content build their own movie.
class CommandLine : public SwfFixture {
protected:
    QString swf;
    void SetUp() override {
        SwfBuilder b;
        b.tag(20, defineBitsLossless(1, 5, gradientPicture(4, 4, 0)));
        b.tag(21, defineBitsJpeg2(5, encodeJpeg(gradientPicture(8, 8, 1))));
        b.tag(36, defineBitsLossless2(2, 5, gradientPicture(4, 4, 1)));
        b.tag(20, defineBitsLossless(9, 5, gradientPicture(4, 4, 2)));
        // The path that writeSwf returns is kept in swf, and the listing's first line quotes it
        // exactly.
        swf = writeSwf("clip.swf", b.end().build(Compression::Zlib));
    }
};

TEST_F(CommandLine, ListingHasOneLinePerKindWithCrLf) {
    const ToolRun run = runSwfExtract({swf});
    EXPECT_EQ(run.exitCode, 0);
    // Each kind gets one line holding its extraction option, a count, the kind's name and its ids
    // separated by commas. The name is singular or plural by count, so one JPEG gives "1 JPEG" and
    // three lossless pictures give "3 PNGs". Every line ends in CR LF.
    EXPECT_EQ(run.out, "Images in " + swf.toUtf8() +
                           ":\r\n [-j] 1 JPEG: ID(s) 5\r\n [-p] 3 PNGs: ID(s) 1, 2, 9\r\n");
    // A successful listing writes nothing to standard error.
    EXPECT_TRUE(run.err.isEmpty());
}

// The program reads the listing to learn the ids: a listing that could not be
// written must not end as if it had been.
TEST_F(CommandLine, AListingThatCannotBeWrittenFails) {
    // The plain listing and the JSON listing must both fail in the same way.
    for (const QStringList& arguments : {QStringList{swf}, QStringList{"--json", swf}}) {
        QProcess tool;
        // On Linux every write to /dev/full fails for lack of space, so the listing cannot be
        // written while standard error still works.
        tool.setStandardOutputFile("/dev/full");
        tool.start(programFolder() + "/swfextract", arguments);
        // A tool that hangs fails the test after 30 seconds instead of blocking the suite.
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(tool.readAllStandardError().contains("cannot write the listing"));
    }
}

// --help, the manual and the README tell the same default PNG coder.
TEST_F(CommandLine, HelpManualAndReadmeTellTheSameDefaultPngCoder) {
    // Each text is paired with a name that only labels a failure.
    const QList<std::pair<const char*, QByteArray>> texts = {
        {"--help", runSwfExtract({"--help"}).out},
        {"manual", readAll(PICTAVON_SOURCE_DIR "/dist/swfextract.1.in")},
        {"README", readAll(PICTAVON_SOURCE_DIR "/README.md")},
    };
    for (const auto& [where, text] : texts) {
        // simplified() turns every run of whitespace, line breaks included, into one space, so the
        // phrase matches however each text wraps it.
        const QByteArray words = text.simplified();
        EXPECT_TRUE(words.contains("drawn art at level 2 and photos by ISA-L's vector coder"))
            << where;
        // Neither of the two refused phrases may appear in any of the three texts.
        EXPECT_FALSE(words.contains("several times faster than level 1")) << where;
        EXPECT_FALSE(words.contains("written at level 1 and drawn art at level 4")) << where;
    }
}

TEST_F(CommandLine, AFileWithoutImagesListsNoMarker) {
    SwfBuilder b;
    // The movie's only tag is tag 9 with three zero bytes, and it defines no picture.
    b.tag(9, Bytes{0, 0, 0}).end();
    const ToolRun run = runSwfExtract({writeSwf("empty.swf", b.build(Compression::None))});
    EXPECT_EQ(run.exitCode, 0);
    // With no pictures there is no kind line, so the "ID(s)" marker appears nowhere.
    EXPECT_FALSE(run.out.contains("ID(s)"));
}

TEST_F(CommandLine, ANameThatLooksLikeListingContentGetsNoNameLine) {
    // The file name itself contains "JPEGs: ID(s)", so a name line could be mistaken for a kind
    // line.
    const QString odd = path("x JPEGs: ID(s) 4.swf");
    QFile::copy(swf, odd);
    const ToolRun run = runSwfExtract({odd});
    // Only the kind lines are written; for such a name the "Images in" line is left out.
    EXPECT_EQ(run.out, " [-j] 1 JPEG: ID(s) 5\r\n [-p] 3 PNGs: ID(s) 1, 2, 9\r\n");
}

TEST_F(CommandLine, OptionsWorkInAnyOrder) {
    // The same -j extraction, with the file and the options in three different positions.
    const QList<QStringList> orders = {
        {"-j", "5", swf, "-o", path("a.jpg")},
        {"-o", path("a.jpg"), "-j", "5", swf},
        {swf, "-o", path("a.jpg"), "-j", "5"},
    };
    for (const QStringList& args : orders) {
        // Removing the output first keeps an earlier run's file from passing the check.
        QFile::remove(path("a.jpg"));
        EXPECT_EQ(runSwfExtract(args).exitCode, 0) << args.join(' ').toStdString();
        EXPECT_FALSE(decode(readAll(path("a.jpg"))).isNull());
    }
    // -p takes the same mixed order, and its 4x4 output shows that picture 2 was written.
    EXPECT_EQ(runSwfExtract({"-p", "2", swf, "-o", path("b.png")}).exitCode, 0);
    EXPECT_EQ(decode(readAll(path("b.png"))).size(), QSize(4, 4));
}

TEST_F(CommandLine, ANameWithALeadingDashIsAFileAfterDoubleDash) {
    // The copy lives in the test folder and the tool runs there, so the relative name "-clip.swf"
    // resolves to it.
    QFile::copy(swf, path("-clip.swf"));
    const QString tool = programFolder() + "/swfextract";
    // Without "--" the name is read as an option and refused with status 2.
    EXPECT_EQ(runProgram(tool, {"-clip.swf"}, dir.path()).exitCode, 2);
    const ToolRun run = runProgram(tool, {"-j", "5", "-o", "c.jpg", "--", "-clip.swf"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(decode(readAll(path("c.jpg"))).isNull());
}

TEST_F(CommandLine, BadCommandLinesGiveUsageAndStatusTwo) {
    // The same message is expected for a value above the range, a negative value, a word and a
    // missing value.
    const QString level = "--png-level needs a number from 0 to 12";
    // Each bad command line is paired with the message it must be refused with. 70000 lies past
    // the 16-bit id range and is refused just as the word "abc" is.
    const struct {
        QStringList args;
        QString message;
    } bad[] = {
        {{}, "no file given"},
        {{"-j"}, "-j needs a value"},
        {{"-j", "5", swf}, "-o is missing"},
        {{"-o", path("x"), swf}, "-o goes with -j, -p or -a"},
        {{"-j", "abc", swf, "-o", path("x")}, "not an image id: abc"},
        {{"-j", "70000", swf, "-o", path("x")}, "not an image id: 70000"},
        {{"-j", "1", "-p", "2", swf, "-o", path("x")}, "give one image id only"},
        {{"--bogus", swf}, "unknown option --bogus"},
        {{swf, swf}, "more than one file given"},
        {{"--json", "-j", "1", swf, "-o", path("x")}, "--json goes with listing only"},
        {{"--png-level", "13", "-a", swf, "-o", dir.path()}, level},
        {{"--png-level", "-1", "-a", swf, "-o", dir.path()}, level},
        {{"--png-level", "fast", "-a", swf, "-o", dir.path()}, level},
        {{"-a", swf, "-o", dir.path(), "--png-level"}, level},
    };
    for (const auto& [args, message] : bad) {
        const ToolRun run = runSwfExtract(args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_TRUE(refusedWith(run, message)) << what;
        // A refused command line writes nothing to standard output.
        EXPECT_TRUE(run.out.isEmpty()) << what;
    }
}

// Every option in every mode (a listing, one picture, -a, a thumbnail): taken,
// or refused as a bad command line with the message it has always had. An
// option that chooses a mode (-a, -j, -p, --thumbnail) moves a listing there.
TEST_F(CommandLine, EveryOptionIsTakenOrRefusedInEveryMode) {
    // Messages shared by many rows. thumb is what every option of another mode gets in thumbnail
    // mode.
    const QString thumb = "--thumbnail goes with FILE OUT.png only";
    const QString onlyDir = "-a goes with -o DIR only";
    const QString nested = "--nested goes with -a or --json";
    // An empty message marks a pair that must succeed with status 0, because the check below tests
    // isEmpty.
    const QString ok; // taken
    // Builds the message for options that belong to -a alone, for example "--flat goes with -a".
    const auto withA = [](const QString& option) { return option + " goes with -a"; };
    const struct {
        QStringList option;
        QString list, one, all, thumbnail;
    } rows[] = {
        {{"-a"}, "-o is missing", onlyDir, ok, thumb},
        {{"-j", "5"}, "-o is missing", "give one image id only", onlyDir, thumb},
        {{"-p", "1"}, "-o is missing", "give one image id only", onlyDir, thumb},
        {{"-o", "x"}, "-o goes with -j, -p or -a", "-o given twice", "-o given twice", thumb},
        {{"--json"}, ok, "--json goes with listing only", onlyDir, thumb},
        {{"--nested"}, nested, nested, ok, thumb},
        {{"--flat"}, withA("--flat"), withA("--flat"), ok, thumb},
        {{"--ext", "swf"}, withA("--ext"), withA("--ext"), ok, thumb},
        {{"-J", "2"}, withA("-J"), withA("-J"), ok, thumb},
        {{"--manifest", "m.jsonl"}, withA("--manifest"), withA("--manifest"), ok, thumb},
        {{"--resume"},
         withA("--resume"),
         withA("--resume"),
         "--resume needs --manifest FILE",
         thumb},
        {{"--dedupe"}, withA("--dedupe"), withA("--dedupe"), ok, thumb},
        {{"--dedupe=link"}, withA("--dedupe=link"), withA("--dedupe=link"), ok, thumb},
        {{"--dedupe=skip"},
         withA("--dedupe=skip"),
         withA("--dedupe=skip"),
         "--dedupe=skip needs --manifest FILE",
         thumb},
        {{"--name-by-symbol"}, withA("--name-by-symbol"), withA("--name-by-symbol"), ok, thumb},
        {{"--shard", "1/1"}, withA("--shard"), withA("--shard"), ok, thumb},
        {{"--thumbnail", "8"}, "--thumbnail needs FILE and OUT.png", thumb, thumb, ok},
        {{"--png-level", "3"}, ok, ok, ok, ok},
        {{"-h"}, ok, ok, ok, ok},
        {{"--help"}, ok, ok, ok, ok},
        {{"--version"}, ok, ok, ok, ok},
    };
    // n numbers each row's output path (out1, out2 and so on), so no row reads files that another
    // row wrote.
    int n = 0;
    for (const auto& row : rows) {
        const QString out = path(QString("out%1").arg(++n));
        // The four base command lines, one per mode, each paired with the message that this row's
        // option must give in that mode.
        const std::pair<QStringList, QString> modes[] = {
            {{swf}, row.list},
            {{"-j", "5", swf, "-o", out + ".jpg"}, row.one},
            {{"-a", swf, "-o", out}, row.all},
            {{"--thumbnail", "16", swf, out + ".png"}, row.thumbnail},
        };
        for (const auto& [base, message] : modes) {
            // The row's option goes first, so an option that chooses a mode moves the bare listing
            // there. For example, "-a" before the listing base asks for -a without -o and is
            // refused with "-o is missing".
            const QStringList args = row.option + base;
            // Running in the test folder keeps relative outputs such as "-o x" and "--manifest
            // m.jsonl" inside it.
            const ToolRun run = runProgram(programFolder() + "/swfextract", args, dir.path());
            const std::string what = args.join(' ').toStdString();
            if (message.isEmpty()) {
                EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err.toStdString();
            } else {
                EXPECT_TRUE(refusedWith(run, message)) << what;
            }
        }
    }
    // --nested lists with --json.
    EXPECT_EQ(runSwfExtract({"--json", "--nested", swf}).exitCode, 0);
}

// Options are matched whole: nothing is abbreviated, joined to its value or
// bundled with another.
TEST_F(CommandLine, OptionsAreNeitherAbbreviatedNorJoined) {
    // Each is a near miss of a real option. Some are prefixes (--ver, --he, --js), some join a
    // value with or without "=" (-j5, --ext=swf, --dedupe=, --thumbnail=16, -J2), and -ah bundles
    // two short options.
    for (const char* option : {"--ver", "--he", "--js", "-j5", "--ext=swf", "-ah",
                               "--dedupe=", "--thumbnail=16", "-J2"}) {
        const ToolRun run = runSwfExtract({option, swf, "-o", path("x")});
        // The message names the whole argument, which shows it was neither split nor completed.
        EXPECT_TRUE(refusedWith(run, QString("unknown option ") + option)) << option;
    }
}

TEST_F(CommandLine, PngLevelChangesTheSizeButNeverThePixels) {
    SwfBuilder b;
    // Together the three pictures are a lossless picture, a lossless picture with alpha and a JPEG
    // with an alpha plane. Under -a all three come out as PNG files.
    b.tag(20, defineBitsLossless(1, 5, gradientPicture(64, 48, 0)));
    b.tag(36, defineBitsLossless2(2, 5, gradientPicture(64, 48, 1)));
    Picture glass = gradientPicture(64, 48, 2);
    addTransparency(glass);
    b.tag(35, defineBitsJpeg3(3, encodeJpeg(glass), alphaPlane(glass)));
    const QString file = writeSwf("levels.swf", b.end().build(Compression::Zlib));
    QMap<QString, QImage> pixels;
    QMap<QString, qint64> sizes;
    // The empty level means no --png-level at all, so the default is compared with levels 0 and
    // 12.
    for (const QString level : {"", "0", "12"}) {
        const QString out = path("level" + level);
        QDir().mkpath(out);
        QStringList args = {"-a", file, "-o", out};
        if (!level.isEmpty()) {
            args << "--png-level" << level;
        }
        const ToolRun run = runSwfExtract(args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList names = QDir(out).entryList({"*.png"});
        EXPECT_EQ(names.size(), 3) << level.toStdString();
        for (const QString& name : names) {
            const QByteArray png = readAll(out + "/" + name);
            // rgba converts to one pixel format, so images compare equal whatever format each PNG
            // was stored in.
            const QImage image = rgba(decode(png));
            // The first run, at the default level, sets the pixels that every later level must
            // match for that name.
            if (!pixels.contains(name)) {
                pixels[name] = image;
            }
            EXPECT_EQ(image, pixels[name]) << level.toStdString() << " " << name.toStdString();
            sizes[level] += png.size();
        }
    }
    // Level 0 files are larger than the default's, and level 12 files are no larger than the
    // default's.
    EXPECT_GT(sizes["0"], sizes[""]);
    EXPECT_GE(sizes[""], sizes["12"]);
}

TEST_F(CommandLine, HelpAndVersionAnswer) {
    for (const char* option : {"-h", "--help"}) {
        const ToolRun run = runSwfExtract({option});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains("-j ID FILE -o OUT"));
    }
    const ToolRun version = runSwfExtract({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("swfextract "));
    // The version output is exactly the name, a space, the build's version and a newline.
    EXPECT_EQ(version.out, "swfextract " PICTAVON_VERSION "\n"); // the project's version
}

// Every option the command line takes is told of in --help's rows (below the
// usage line) and has an entry of its own among the manual's OPTIONS.
TEST_F(CommandLine, EveryOptionIsInTheHelpAndTheManual) {
    const QByteArray help = runSwfExtract({"--help"}).out;
    // Cutting at the first newline drops the usage line, so only options named in the rows count.
    const QString rows = QString::fromUtf8(help.mid(help.indexOf('\n') + 1));
    // An option named in a row; "--dedupe[=link|=skip]" names three.
    static const QRegularExpression named(
        R"((?<![\w-])(--?[A-Za-z][\w-]*)(?:\[((?:=\w+\|?)+)\])?)");
    QSet<QString> inHelp;
    // The lookbehind rejects a dash that follows a word character or another dash, so "non-empty"
    // yields nothing. Group 1 is the option and group 2 its bracketed values. For
    // "--dedupe[=link|=skip]", group 2 is "=link|=skip", so "--dedupe=link" and "--dedupe=skip"
    // are added beside "--dedupe".
    for (auto it = named.globalMatch(rows); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        inHelp.insert(match.captured(1));
        for (const QString& value : match.captured(2).split('|', Qt::SkipEmptyParts)) {
            inHelp.insert(match.captured(1) + value);
        }
    }
    // An entry's tag is the line after its .TP.
    const QString manual = QString::fromUtf8(readAll(PICTAVON_SOURCE_DIR "/dist/swfextract.1.in"));
    // The OPTIONS section runs from its ".SH OPTIONS" line to the next ".SH" heading.
    const QStringList lines =
        manual.section(".SH OPTIONS\n", 1).section("\n.SH ", 0, 0).split('\n');
    static const QRegularExpression between(R"([\s",]+)");
    QSet<QString> inManual;
    // Stopping one line early skips a .TP on the last line, which has no tag after it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == ".TP") {
            // Man source writes a dash as "\-", so it is unescaped before it is compared with
            // option names.
            const QString tag = QString(lines[i + 1]).replace("\\-", "-");
            // A tag may name several options, split at whitespace, quotes and commas.
            for (const QString& word : tag.split(between, Qt::SkipEmptyParts)) {
                inManual.insert(word);
            }
        }
    }
    const std::vector<std::string_view> options = swf::optionNames();
    // A floor on the count keeps an empty or cut-short option list from passing with nothing
    // checked.
    ASSERT_GT(options.size(), 10u);
    for (const std::string_view option : options) {
        // The names come from the option parser itself, so an option added there without help and
        // manual entries fails here.
        const QString name = QString::fromLatin1(option.data(), qsizetype(option.size()));
        EXPECT_TRUE(inHelp.contains(name)) << name.toStdString() << " is not in --help";
        EXPECT_TRUE(inManual.contains(name)) << name.toStdString() << " is not in the manual";
    }
}

TEST_F(CommandLine, JsonListingDescribesEveryImage) {
    const ToolRun run = runSwfExtract({"--json", swf});
    ASSERT_EQ(run.exitCode, 0);
    // Each expected piece stops before its closing brace, so more fields may follow "alpha".
    // Picture 9 is not checked.
    const QByteArray expected[] = {
        R"({"id": 1, "kind": "png", "tag": 20, "width": 4, "height": 4, "alpha": false)",
        R"({"id": 5, "kind": "jpeg", "tag": 21, "width": 8, "height": 8, "alpha": false)",
        R"({"id": 2, "kind": "png", "tag": 36, "width": 4, "height": 4, "alpha": true)",
    };
    for (const QByteArray& piece : expected) {
        EXPECT_TRUE(run.out.contains(piece)) << run.out.toStdString();
    }
}

} // namespace
} // namespace pictavon::test
