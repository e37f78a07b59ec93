// --compare and --text as scripts and git run them: real project files in a scratch folder,
// judged by the exit status, the output and the files left behind.

#include "processrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// BIN_DIR, RESOURCES_DIR and TESTDATA_DIR must be string literals set by the build, as they are
// joined to the rest of the path at compile time.
const QString Converter = QStringLiteral(BIN_DIR "/mixscribe-convert");
const QString Sample = QStringLiteral(RESOURCES_DIR "/samples/sample.rpp");

// A file that can't be opened gives the same empty array as an empty one, so a test that relies on
// the content has to check it, as init() does.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An existing file is replaced whole. The folder must be there already. The file is closed on
// return, so a program started next reads all of it.
bool Write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// dir is both the working directory and HOME, so bare file names in args resolve against it.
Run Start(const QString &program, const QStringList &args, const QString &dir)
{
    QProcessEnvironment env = RunEnvironment();
    // git reads nothing of the user's.
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    return RunProcess(program, args, dir, env);
}

// The sample session as saved again later: another save time on the project line.
QByteArray SavedAgain(QByteArray rpp)
{
    // Only the first line is touched, so the same digits further down would stay. The input needs
    // a line break, which mid(end) keeps at the head of the rest.
    const qsizetype end = rpp.indexOf('\n');
    QByteArray first = rpp.left(end);
    first.replace("1734870000", "1734999999");
    return first + rpp.mid(end);
}

// The sample with "Kick" (the second track) renamed and moved to the end, its volume halved,
// and the receives' source numbers (0-based) following it as REAPER renumbers them.
QByteArray Edited(const QByteArray &rpp)
{
    // The line break and the two spaces in the pattern tie it to blocks directly under the
    // project.
    const int tracks = int(rpp.count("\n  <TRACK"));
    QByteArray text;
    for (const QByteArray &line : rpp.split('\n')) {
        if (!line.startsWith("    AUXRECV ")) {
            text += line + '\n';
            continue;
        }
        // Without the four spaces of indent, words[0] is AUXRECV and words[1] the source track's
        // number.
        QList<QByteArray> words = line.mid(4).split(' ');
        const int from = words[1].toInt();
        // With 6 tracks, source 1 (Kick) becomes 5, sources 2 to 5 become 1 to 4, and 0 stays, as
        // it lies before the gap.
        words[1] = QByteArray::number(from == 1 ? tracks - 1 : from > 1 ? from - 1 : from);
        text += "    " + words.join(' ') + '\n';
    }
    // The loop ends every piece with a line break, also the last one, which had none.
    text.chop(1);
    // Kick is found by its GUID, so this has to run on a text that still has its GUIDs.
    const qsizetype start = text.indexOf("  <TRACK {A1E0C6F2-3B4D-4E5F-8A9B-0C1D2E3F4A02}");
    // The block reaches up to the line break before the next track, so Kick must not be the last
    // track already. Taking that line break along (end + 1) keeps whole lines both where the block
    // is cut and where it is put in.
    qsizetype end = text.indexOf("\n  <TRACK", start + 1);
    QByteArray kick = text.mid(start, end + 1 - start);
    text.remove(start, kick.size());
    // Replacing inside the cut block leaves other tracks with the same name or volume alone. The
    // new name has a space and therefore needs quotes.
    kick.replace("NAME Kick", "NAME \"Kick In\"");
    kick.replace("VOLPAN 1.41253754 0", "VOLPAN 0.70626877 0");
    // After the last track: before the project's closing line.
    const qsizetype close = text.lastIndexOf("\n>");
    // Inner blocks close with an indented ">", so the last one at the start of a line is the
    // project's. The insert goes between its line break and the ">", which stays on a line of its
    // own because the block ends in a line break.
    text.insert(close + 1, kick);
    return text;
}

// Takes away the GUIDs, as files of REAPER versions without them have none.
QByteArray WithoutGuids(QByteArray rpp)
{
    QByteArray out;
    for (const QByteArray &line : rpp.split('\n')) {
        const QByteArray t = line.trimmed();
        // These lines are dropped whole, at whatever depth they stand.
        if (t.startsWith("TRACKID") || t.startsWith("FXID") || t.startsWith("IGUID"))
            continue;
        if (t.startsWith("<TRACK {")) {
            // The 6 is the length of "<TRACK": the indent and the tag stay, the GUID after them
            // goes.
            out += line.left(line.indexOf("<TRACK") + 6) + '\n';
            continue;
        }
        out += line + '\n';
    }
    // Takes back the one line break too many that the loop adds after the last piece.
    out.chop(1);
    return out;
}

// Turns each change into one line, "Scope Change Track Name", so that a test can compare plain
// text. A change with a Field adds "Field Old -> New"; one without a Field but with an Old value,
// such as a move, adds "from Old to New"; an added or removed track adds nothing. Output that is
// not valid JSON gives an empty list, the same as no changes.
QStringList Summary(const QByteArray &json)
{
    QStringList list;
    for (const QJsonValue v :
        QJsonDocument::fromJson(json).object().value(QStringLiteral("Changes")).toArray()) {
        const QJsonObject o = v.toObject();
        // A missing Track counts as 0, which is how the tempo change in mixStateOfTheFile() comes
        // to read "tempo changed 0".
        QString s = o.value(QStringLiteral("Scope")).toString() + QLatin1Char(' ')
            + o.value(QStringLiteral("Change")).toString() + QLatin1Char(' ')
            + QString::number(o.value(QStringLiteral("Track")).toInt()) + QLatin1Char(' ')
            + o.value(QStringLiteral("Name")).toString();
        // The Field decides and not the values, because a value may be empty: a track that leaves
        // its folder gives "Parent Drums -> " with a space at the end.
        if (!o.value(QStringLiteral("Field")).toString().isEmpty())
            s += QLatin1Char(' ') + o.value(QStringLiteral("Field")).toString() + QLatin1Char(' ')
                + o.value(QStringLiteral("Old")).toString() + QStringLiteral(" -> ")
                + o.value(QStringLiteral("New")).toString();
        else if (!o.value(QStringLiteral("Old")).toString().isEmpty())
            s += QStringLiteral(" from ") + o.value(QStringLiteral("Old")).toString()
                + QStringLiteral(" to ") + o.value(QStringLiteral("New")).toString();
        list << s;
    }
    return list;
}

} // namespace

// Qt Test runs the private slots by itself. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row, and init() goes before each of these runs.
// Tests therefore share no files and may overwrite or delete what they like in the folder.
class tst_CompareCli : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void twoSavesGiveNoChange();
    void renamedAndMovedTrack_data();
    void renamedAndMovedTrack();
    void mixStateOfTheFile();
    void unreadableFileOnEitherSide_data();
    void unreadableFileOnEitherSide();
    void usageErrors_data();
    void usageErrors();
    void changePageIsWritten();
    void existingPageNeedsForce();
    void changePageIsCleanHtml();

    void textIsStableAndHasNoPath();
    void moveWithinASecondShows();
    void textCarriesTheSessionsWords();
    void gitDiffShowsTheChangedLine();

private:
    // The converter runs inside the scratch folder, so tests pass bare names and can expect the
    // same bare names in the output.
    Run run(const QStringList &args) { return Start(Converter, args, m_dir->path()); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Putting in a new folder destroys the object of the last test, which removes that folder with
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The sample's unchanged bytes. Tests edit copies, so it also serves to check that old.rpp was
    // left alone.
    QByteArray m_sample;
};

// Sets up a new folder with the sample in it as old.rpp. If a check fails here, Qt Test skips the
// test that would have followed.
void tst_CompareCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sample = ReadAll(Sample);
    // Catches a sample that could not be read, which ReadAll() returns as empty, and makes sure
    // that the track Edited() renames is there.
    QVERIFY(m_sample.contains("NAME Kick"));
    QVERIFY(Write(path("old.rpp"), m_sample));
}

void tst_CompareCli::twoSavesGiveNoChange()
{
    QVERIFY(Write(path("saved again.rpp"), SavedAgain(m_sample)));
    const Run r = run({ "--compare", "old.rpp", "saved again.rpp", "--json" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // The raw bytes are compared, not Summary(), so this also fixes the order of the keys, the
    // indent and the final line break that scripts get to see.
    QCOMPARE(QString::fromUtf8(r.out),
        QStringLiteral("{\n \"Old\": \"old.rpp\",\n \"New\": \"saved again.rpp\",\n"
                       " \"Changes\": []\n}\n"));
}

void tst_CompareCli::renamedAndMovedTrack_data()
{
    // The number of tracks is not known here, so the rows hold %1 for it and the test fills it in.
    // Kick ends up last, which makes its new number equal to the count.
    QTest::addColumn<bool>("guids");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("with GUIDs") << true
                                << QStringList { "track moved %1 Kick In from 2 to %1",
                                       "track changed %1 Kick In Name Kick -> Kick In",
                                       "track changed %1 Kick In Volume 1.4125376 -> 0.7062688",
                                       "track changed %1 Kick In Parent Drums -> " };
    // Old files: a renamed track is another track.
    QTest::newRow("without GUIDs")
        << false << QStringList { "track removed 2 Kick", "track added %1 Kick In" };
}

void tst_CompareCli::renamedAndMovedTrack()
{
    QFETCH(bool, guids);
    QFETCH(QStringList, changes);
    const auto version = [&](const QByteArray &rpp) { return guids ? rpp : WithoutGuids(rpp); };
    // Writes over the old.rpp from init(), since both sides must be of the same kind, with GUIDs
    // or without.
    QVERIFY(Write(path("old.rpp"), version(m_sample)));
    // Edited() has to come first, as it looks for Kick by the GUID that WithoutGuids() takes away.
    QVERIFY(Write(path("new.rpp"), version(Edited(m_sample))));
    const int tracks = int(m_sample.count("\n  <TRACK"));
    // Every %1 in a line is replaced: with 6 tracks the first one reads "track moved 6 Kick In
    // from 2 to 6".
    for (QString &c : changes)
        c.replace(QStringLiteral("%1"), QString::number(tracks));
    const Run r = run({ "--compare", "old.rpp", "new.rpp", "--json" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QStringList got = Summary(r.out);
    // Moving "Kick" out of its folder closes the folder one track earlier, which other tracks
    // may feel (folder flags); only the moved track's own changes are judged.
    got.erase(std::remove_if(got.begin(), got.end(),
                  [](const QString &c) { return !c.contains(QStringLiteral("Kick")); }),
        got.end());
    // Joined into one text, the lists must agree in order as well as in content, and a failure
    // shows the lines themselves.
    QCOMPARE(got.join(QLatin1Char('\n')), changes.join(QLatin1Char('\n')));
}

void tst_CompareCli::mixStateOfTheFile()
{
    const QByteArray old = ReadAll(QStringLiteral(TESTDATA_DIR "/mixstate.rpp"));
    // replace() does nothing when its text is not found, so a changed test file is noticed here
    // instead of as a puzzling difference below.
    QVERIFY(old.contains("REC 1 4096 2"));
    QByteArray edited = old;
    // The three numbers come out as three separate changes: RecArm, RecInput and RecMonitor.
    edited.replace("REC 1 4096 2", "REC 0 1028 1");
    edited.replace("HWOUT 514 0 1 0 0", "HWOUT 514 2 0.5 0 0");
    edited.replace("PRESETNAME \"Warm Hall\"", "PRESETNAME \"Dark Hall\"");
    // One more point in the envelope is reported as its number of points, 2 -> 3, not as the point
    // itself.
    edited.replace("      PT 1 0.5 0\n", "      PT 1 0.5 0\n      PT 2 0.7 0\n");
    edited.replace("PT 6 100", "PT 6 101");
    QVERIFY(Write(path("mix-old.rpp"), old));
    QVERIFY(Write(path("mix-new.rpp"), edited));
    const Run r = run({ "--compare", "mix-old.rpp", "mix-new.rpp", "--json" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // This list is not filtered, so any change reported beyond the edits above fails the test. The
    // changes come grouped by scope and not in the order of the edits.
    QCOMPARE(Summary(r.out).join(QLatin1Char('\n')),
        QStringList(
            { "track changed 1 Vocal RecArm true -> false",
                "track changed 1 Vocal RecInput 4096 -> 1028",
                "track changed 1 Vocal RecMonitor 2 -> 1",
                "fx changed 1 VST: A Preset Warm Hall -> Dark Hall",
                "hwout changed 1 Loopbacks 3/4 Mode 0 -> 2",
                "hwout changed 1 Loopbacks 3/4 Volume 1 -> 0.5",
                "envelope changed 1 Volume Points 2 -> 3", "tempo changed 0 4 Tempo 100 -> 101" })
            .join(QLatin1Char('\n')));
}

void tst_CompareCli::unreadableFileOnEitherSide_data()
{
    // The rows put the missing or broken file on each side and use both kinds of output, as
    // neither may leave anything behind after an error.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("old missing") << QStringList { "--compare", "gone.rpp", "old.rpp", "--json" }
                                 << "gone.rpp: file not found";
    QTest::newRow("new missing") << QStringList { "--compare", "old.rpp", "gone.rpp", "-o",
        "changes.htm" } << "gone.rpp: file not found";
    QTest::newRow("new broken") << QStringList { "--compare", "old.rpp", "bad.rpp", "--json" }
                                << "bad.rpp, line 3: type mismatch";
    // Both named in one run, in the order given.
    QTest::newRow("both") << QStringList { "--compare", "gone.rpp", "bad.rpp", "--json" }
                          << "gone.rpp: file not found\nbad.rpp, line 3: type mismatch";
    QTest::newRow("old broken") << QStringList { "--compare", "bad.rpp", "old.rpp", "-o",
        "changes.htm" } << "bad.rpp, line 3: type mismatch";
}

void tst_CompareCli::unreadableFileOnEitherSide()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(Write(path("bad.rpp"),
        "<REAPER_PROJECT 0.1 \"7.27/linux-x86_64\" 1734870000\n  <TRACK\n    VOLPAN loud 0\n  "
        ">\n>\n"));
    const Run r = run(args);
    QCOMPARE(r.exitCode, 1);
    const QStringList errors = r.err.split(QLatin1Char('\n'));
    const QStringList expected = message.split(QLatin1Char('\n'));
    // Splitting at line breaks leaves an empty piece after the last one, so two complete messages
    // give three pieces. The check also keeps errors[i] below within range.
    QVERIFY2(errors.size() > expected.size(), qPrintable(r.err));
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(errors[i].startsWith(expected[i]), qPrintable(r.err));
    // One readable file is not enough for a partial result: nothing goes to the output and no page
    // is created.
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!QFile::exists(path("changes.htm")));
}

void tst_CompareCli::usageErrors_data()
{
    // old.rpp exists and is readable in each row, so only the combination of arguments can be the
    // reason for the error.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("one file") << QStringList { "--compare", "old.rpp", "--json" };
    QTest::newRow("three files") << QStringList { "--compare", "old.rpp", "old.rpp", "old.rpp",
        "--json" };
    QTest::newRow("neither -o nor --json") << QStringList { "--compare", "old.rpp", "old.rpp" };
    QTest::newRow("both -o and --json")
        << QStringList { "--compare", "old.rpp", "old.rpp", "--json", "-o", "x.htm" };
    QTest::newRow("with -d") << QStringList { "--compare", "old.rpp", "old.rpp", "-d", "." };
    QTest::newRow("--text with two") << QStringList { "--text", "old.rpp", "old.rpp" };
    QTest::newRow("--text with -o") << QStringList { "--text", "old.rpp", "-o", "x.txt" };
    QTest::newRow("--text and --compare")
        << QStringList { "--text", "--compare", "old.rpp", "old.rpp" };
}

void tst_CompareCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = run(args);
    // Status 2 stands for a wrong command line, while files that can't be read or written give 1.
    // Scripts can tell the two apart.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("mixscribe-convert: ")), qPrintable(r.err));
    QCOMPARE(r.out, QByteArray());
}

void tst_CompareCli::changePageIsWritten()
{
    QVERIFY(Write(path("new.rpp"), Edited(m_sample)));
    Run r = run({ "--compare", "old.rpp", "new.rpp", "-o", "changes.htm" });
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString page = QString::fromUtf8(ReadAll(path("changes.htm")));
    // The default change page beside the program: the track's heading, its values as the
    // project page shows them.
    QVERIFY(page.contains(QStringLiteral("Track 6: Kick In"))
        || page.contains(QStringLiteral(": Kick In</h2>")));
    // This is the old volume, 1.41253754 in the file, shown in decibels.
    QVERIFY(page.contains(QStringLiteral("+2.99db")));
    QVERIFY(page.contains(QStringLiteral("-0.01db")) || page.contains(QStringLiteral("-3.01db")));
    // Placeholders in a template are written between double hash signs, so any left in the page
    // would be one that was not filled in.
    QVERIFY(!page.contains(QStringLiteral("##")));
    QVERIFY(!page.contains(QStringLiteral("<p class=\"none\">No changes</p>"))
        || page.contains(QStringLiteral("class=\"change ")));

    // A template of one's own, plain text.
    QVERIFY(Write(path("list.txt"),
        "##OLD-FILE-NAME##\n<!-- CHANGE-START -->##CHANGE-KIND## "
        "##CHANGE-NAME## ##CHANGE-FIELD##\n<!-- CHANGE-END -->"));
    r = run({ "--compare", "old.rpp", "new.rpp", "-o", "changes.txt", "-t", "list.txt" });
    QCOMPARE(r.exitCode, 0);
    const QByteArray text = ReadAll(path("changes.txt"));
    // A move has no field, so its line ends in the space that stands before ##CHANGE-FIELD## in
    // the template.
    QVERIFY2(text.startsWith("old.rpp\nmoved Kick In \nchanged Kick In Name\n"), text.constData());

    // Nothing changed: the page says so.
    r = run({ "--compare", "old.rpp", "old.rpp", "-o", "same.htm" });
    QCOMPARE(r.exitCode, 0);
    QVERIFY(ReadAll(path("same.htm")).contains("No changes"));
    // The text "No changes" alone would not show that the list is empty, so the mark of a single
    // change must be missing too.
    QVERIFY(!ReadAll(path("same.htm")).contains("class=\"change "));
}

void tst_CompareCli::existingPageNeedsForce()
{
    QVERIFY(Write(path("changes.htm"), "mine"));
    Run r = run({ "--compare", "old.rpp", "old.rpp", "-o", "changes.htm" });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("changes.htm: already exists")), qPrintable(r.err));
    // The refused run must leave the file as it was, not emptied or half written.
    QCOMPARE(ReadAll(path("changes.htm")), QByteArray("mine"));
    // Never one of the inputs, --force or not.
    r = run({ "--compare", "old.rpp", "old.rpp", "-o", "old.rpp", "--force" });
    QCOMPARE(r.exitCode, 1);
    // The sample's bytes are still there, so the refusal came before the file was opened for
    // writing.
    QCOMPARE(ReadAll(path("old.rpp")), m_sample);
    r = run({ "--compare", "old.rpp", "old.rpp", "-o", "changes.htm", "--force" });
    QCOMPARE(r.exitCode, 0);
    QVERIFY(ReadAll(path("changes.htm")).contains("No changes"));
}

void tst_CompareCli::changePageIsCleanHtml()
{
    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (tidy.isEmpty())
        QSKIP("tidy is not installed (./mixscribe deps installs it)");
    QVERIFY(Write(path("new.rpp"), Edited(m_sample)));
    // The first round gives a page with changes, the second one without any, so both forms of the
    // page are checked.
    for (const char *newer : { "new.rpp", "old.rpp" }) {
        // The second round finds the page of the first in its place and needs -f to write over it.
        QCOMPARE(run({ "--compare", "old.rpp", newer, "-o", "changes.htm", "-f" }).exitCode, 0);
        const QByteArray text = ReadAll(path("changes.htm"));
        // The page has to work as a single file: no scripts, and nothing loaded from elsewhere.
        for (const char *forbidden : { "<script", "http://", "https://", "@import", "url(" })
            QVERIFY2(!text.contains(forbidden), forbidden);
        QProcess p;
        // With -e tidy only reports and writes no HTML. Empty elements are kept, so that tidy does
        // not drop and report those the page has on purpose.
        p.start(tidy,
            { QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("--drop-empty-elements"),
                QStringLiteral("no"), path("changes.htm") });
        QVERIFY(p.waitForFinished(60000));
        // tidy ends with 0 only if it has neither errors nor warnings.
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }
}

void tst_CompareCli::textIsStableAndHasNoPath()
{
    QDir().mkpath(path("elsewhere"));
    // The copy differs in folder, file name and save time, but in nothing that belongs to the
    // session.
    QVERIFY(Write(path("elsewhere/copy.rpp"), SavedAgain(m_sample)));
    const Run a = run({ "--text", "old.rpp" });
    const Run b = run({ "--text", path("elsewhere/copy.rpp") });
    QCOMPARE(a.exitCode, 0);
    QCOMPARE(b.exitCode, 0);
    // git hands a textconv program temporary files whose names change, so a path in the text would
    // show up as a difference in each diff.
    QCOMPARE(a.out, b.out);
    QVERIFY(!a.out.contains("old.rpp"));
    QVERIFY(!a.out.contains("1734870000"));
    QVERIFY(a.out.contains("\nTrack Drums > Kick: Volume +2.99db (1.4125376)\n"));
    // Unreadable: reported as every command reports it.
    const Run bad = run({ "--text", "gone.rpp" });
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(bad.err.startsWith(QStringLiteral("gone.rpp: file not found")));
}

// A marker moved by 300 ms: the plain text and the change page give positions to the
// millisecond and in bars, so the move shows on both.
void tst_CompareCli::moveWithinASecondShows()
{
    const QByteArray from = "MARKER 2 20.756757 Verse";
    // Without this check a changed sample would leave replace() with nothing to do, and the test
    // would compare two equal files.
    QVERIFY(m_sample.contains(from));
    // The edit is made on a copy, as replace() changes the array it is called on.
    QVERIFY(Write(path("new.rpp"), QByteArray(m_sample).replace(from, "MARKER 2 21.056757 Verse")));
    const Run a = run({ "--text", "old.rpp" });
    const Run b = run({ "--text", "new.rpp" });
    QCOMPARE(a.exitCode, 0);
    QCOMPARE(b.exitCode, 0);
    // 92.5 beats a minute: 20.756757 s are 32 beats, the start of bar 9.
    QVERIFY2(a.out.contains("\nMarker 2: at 0:20.757 (bar 9.1.00), \"Verse\""), a.out.constData());
    // 300 ms at 92.5 beats a minute are 0.4625 of a beat, so the bar and beat stay the same and
    // only the hundredths go from 00 to 46.
    QVERIFY2(b.out.contains("\nMarker 2: at 0:21.057 (bar 9.1.46), \"Verse\""), b.out.constData());
    const Run page = run({ "--compare", "old.rpp", "new.rpp", "-o", "changes.htm" });
    QCOMPARE(page.exitCode, 0);
    const QByteArray htm = ReadAll(path("changes.htm"));
    QVERIFY2(htm.contains("0:20.757 (bar 9.1.00)") && htm.contains("0:21.057 (bar 9.1.46)"),
        htm.constData());
}

// Notes, title and render settings are lines of the text, so a changed note or render
// format is a changed line.
void tst_CompareCli::textCarriesTheSessionsWords()
{
    // The item's notes stand inside the item, but the track's notes stand at the end of the
    // project and belong to the track only through the same GUID. The text has to bring them
    // together under the track's name.
    QVERIFY(Write(path("words.rpp"),
        "<REAPER_PROJECT 0.1 \"7.08/win64\" 1\n  TITLE \"Harbour\"\n  AUTHOR Sara\n"
        "  RENDER_FMT 0 2 44100\n  RENDER_RANGE 3\n  <RENDER_CFG\n    ZXZhdyAAAQ==\n  >\n"
        "  <RENDER_METADATA\n    TAG ID3:TIT2 \"Harbour Lights\"\n  >\n"
        "  <TRACK {1E2D3C4B-0000-4000-8000-000000000001}\n    NAME Vox\n    <ITEM\n"
        "      <NOTES\n        |keeper\n      >\n      NAME take\n    >\n  >\n"
        "  <EXTENSIONS\n    <S&M_TRACKNOTES {1E2D3C4B-0000-4000-8000-000000000001}\n"
        "      |de-ess\n      |then bus\n    >\n  >\n>\n"));
    const Run r = run({ "--text", "words.rpp" });
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    // Each of these must be a whole line of the text. The two lines of the track's notes become
    // one, with the line break written as a backslash and an n, so that a changed note stays a
    // single changed line.
    for (const char *expected :
        { "Title: \"Harbour\"", "Author: \"Sara\"", "Render format: WAV 32-bit float",
            "Render sample rate: 44100 Hz", "Render channels: 2", "Render bounds: Project regions",
            "Render metadata \"ID3:TIT2\": \"Harbour Lights\"",
            "Track Vox: Notes \"de-ess\\nthen bus\"" })
        QVERIFY2(lines.contains(QLatin1String(expected)), expected);
    // Only the start and the end of the item's line are fixed here; what stands between them is
    // left open.
    QVERIFY2(r.out.contains("Track Vox: Item \"take\": ") && r.out.contains(", notes \"keeper\"\n"),
        r.out.constData());
}

void tst_CompareCli::gitDiffShowsTheChangedLine()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("git is not installed");
    const QString repo = path("repo");
    QVERIFY(QDir().mkpath(repo));
    // Runs git inside the repository and puts its error output in the test log, as the callers
    // compare little more than the exit status.
    const auto gitRun = [&](const QStringList &args) {
        const Run r = Start(git, args, repo);
        if (r.exitCode != 0)
            qWarning("git %s: %s", qPrintable(args.join(QLatin1Char(' '))), qPrintable(r.err));
        return r;
    };
    QCOMPARE(gitRun({ "init", "-q" }).exitCode, 0);
    // The two lines the README shows.
    QVERIFY(Write(repo + QStringLiteral("/.gitattributes"), "*.rpp diff=mixscribe\n"));
    // The attribute above only names a diff driver; this setting gives it a command. git adds a
    // file name to the command and compares what it prints instead of the file's bytes.
    QCOMPARE(gitRun({ "config", "diff.mixscribe.textconv", Converter + QStringLiteral(" --text") })
                 .exitCode,
        0);
    QVERIFY(Write(repo + QStringLiteral("/song.rpp"), m_sample));
    QCOMPARE(gitRun({ "add", "." }).exitCode, 0);
    // A commit needs a name and an address, and with the user's and the system's settings shut out
    // by Start() they have to be given here.
    QCOMPARE(
        gitRun({ "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "one" }).exitCode,
        0);

    // Saved again without a change: nothing to show.
    QVERIFY(Write(repo + QStringLiteral("/song.rpp"), SavedAgain(m_sample)));
    Run diff = gitRun({ "diff", "--no-color", "--", "song.rpp" });
    QCOMPARE(diff.exitCode, 0);
    // The file's bytes do differ from the commit, so an empty diff shows that git compared the
    // converted text.
    QCOMPARE(diff.out, QByteArray());

    // The save time and the volume both differ from the commit, but only the volume may show.
    QByteArray edited = SavedAgain(m_sample);
    edited.replace("VOLPAN 1.41253754 0", "VOLPAN 0.70626877 0");
    QVERIFY(Write(repo + QStringLiteral("/song.rpp"), edited));
    // Without context lines, the output holds only headers and the changed lines themselves.
    diff = gitRun({ "diff", "--no-color", "-U0", "--", "song.rpp" });
    QCOMPARE(diff.exitCode, 0);
    QStringList changed;
    for (const QByteArray &line : diff.out.split('\n')) {
        // The headers with the two file names begin with the same signs as changed lines and have
        // to be left out.
        if ((line.startsWith('-') || line.startsWith('+')) && !line.startsWith("---")
            && !line.startsWith("+++"))
            changed << QString::fromUtf8(line);
    }
    // The extra parentheses keep the preprocessor from taking the commas in the list as further
    // arguments of QCOMPARE.
    QCOMPARE(changed,
        (QStringList { "-Track Drums > Kick: Volume +2.99db (1.4125376)",
            "+Track Drums > Kick: Volume -3.01db (0.7062688)" }));
}

// This main function sets up an application without a GUI, so the tests also run on machines that
// have no display.
QTEST_GUILESS_MAIN(tst_CompareCli)
#include "tst_comparecli.moc"
