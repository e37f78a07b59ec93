// mixscribe-convert given bad input of every kind: it must end with a clear message that names
// the file (and the line where there is one) and says what is wrong, never crash or hang, keep
// its memory bounded, and leave every file that existed before exactly as it was.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own, Clang through __has_feature. The
// second #if is nested because a preprocessor without __has_feature could not parse the call if
// both tests stood on one line.
#define MIXSCRIBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIXSCRIBE_ASAN 1
#endif
#endif

namespace {

// BIN_DIR is a string literal from the build. The child changes folder before execv, so it has to
// be an absolute path.
const QString Converter = QStringLiteral(BIN_DIR "/mixscribe-convert");

// What one run of the converter left behind. A normal end sets exitCode and leaves signal at 0;
// death by a signal sets signal and leaves exitCode at -1. A run stopped for time has timedOut set
// as well as the SIGKILL that ended it.
struct Run
{
    // -1 cannot come from a real exit, whose status lies in 0 to 255.
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
    // Linux reports ru_maxrss in kilobytes, and hugeProject compares it in that unit.
    long maxRssKb = 0;
    QString err;
};

// Runs the converter with `args` in `cwd`, stdout discarded and stderr kept. `asUser` runs it
// as that user (permission cases under root, where every file is readable). Uses fork and wait4
// rather than QProcess to learn the child's peak memory.
Run Convert(const QStringList &args, const QString &cwd, int timeoutSec = 60,
    const passwd *asUser = nullptr, int memoryLimitMb = 0)
{
#ifdef MIXSCRIBE_ASAN
    // ASan reserves terabytes of address space for its shadow, so the limit is its own.
    QByteArray asanOptions = qgetenv("ASAN_OPTIONS");
    // Options in this variable are separated by colons, so the limit is added to whatever the
    // caller's environment already asks for. A limit of 1024 appends ":hard_rss_limit_mb=1024".
    if (memoryLimitMb > 0)
        asanOptions += ":hard_rss_limit_mb=" + QByteArray::number(memoryLimitMb);
#endif
    Run run;
    // A file rather than a pipe takes stderr: a child that prints a lot cannot block on a full
    // pipe while the parent is only polling for its end.
    char errName[] = "/tmp/badinput-stderr-XXXXXX";
    const int errFd = mkstemp(errName);
    if (errFd < 0)
        qFatal("mkstemp failed");
    // With its name gone the file lives only as long as its descriptors, so nothing is left in
    // /tmp however the test ends.
    unlink(errName);

    // storage owns the encoded bytes and argv only points into them. All strings are therefore
    // added before the first pointer is taken, and storage must live until execv.
    std::vector<QByteArray> storage { QFile::encodeName(Converter) };
    for (const QString &a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(cwd);

    // Strings are encoded before the fork, which leaves the child little to do but system calls.
    // It leaves by _exit, not exit, so that it neither runs the test program's exit handlers nor
    // flushes its buffers a second time.
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        // Reading standard input gives end of file at once, so a converter that asked a question
        // could not wait for an answer.
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(errFd, 2);
        if (chdir(dir.constData()) != 0)
            _exit(126);
        // The group has to change first: once setuid has given up root, setgid would be refused.
        // The chdir above still happens with the test's own rights.
        if (asUser && (setgid(asUser->pw_gid) != 0 || setuid(asUser->pw_uid) != 0))
            _exit(126);
        if (memoryLimitMb > 0) {
#ifdef MIXSCRIBE_ASAN
            setenv("ASAN_OPTIONS", asanOptions.constData(), 1);
#else
            // The cast comes before the shift so that large limits do not overflow an int: 1024
            // becomes 1,073,741,824 bytes. The limit is set after the fork, so it binds the child
            // and not the test, and it survives execv. It counts address space, not resident
            // memory.
            const rlim_t bytes = rlim_t(memoryLimitMb) << 20;
            const rlimit limit { bytes, bytes };
            setrlimit(RLIMIT_AS, &limit);
#endif
        }
        execv(argv[0], argv.data());
        // Reached only if execv failed. 127 stands for that and 126 for a failed step before it;
        // expectFailure looks for both when it runs as another user.
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    const QDeadlineTimer deadline { std::chrono::seconds(timeoutSec) };
    for (;;) {
        // WNOHANG makes wait4 return 0 while the child still runs, so the loop can watch the
        // deadline between polls 5 ms apart.
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (deadline.hasExpired()) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            // This wait blocks, but only until the kill takes effect. It collects the child, so no
            // zombie remains, and fills in status and usage for the lines below.
            wait4(pid, &status, 0, &usage);
            break;
        }
        QThread::msleep(5);
    }
    run.maxRssKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);

    QFile err;
    // The child's stderr is a duplicate of this descriptor and shares its file offset, which now
    // stands at the end of what was written. Without the rewind nothing would be read.
    lseek(errFd, 0, SEEK_SET);
    // AutoCloseHandle passes the descriptor to the QFile, which closes it on return and so frees
    // the nameless file.
    if (err.open(errFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        run.err = QString::fromLocal8Bit(err.readAll());
    return run;
}

// Name, size, content hash and mode of every entry under `root`, for "nothing changed".
using Snapshot = QMap<QString, QString>;
// Keys are paths relative to `root`, sorted by the map, so two snapshots compare equal whatever
// order the folder is listed in. Times are not recorded: a file rewritten with the same bytes and
// mode counts as unchanged.
Snapshot Take(const QString &root)
{
    Snapshot snap;
    // Hidden brings in dot files, so a temporary file left behind shows up. System brings in
    // device files, which the "disk full" case of badOutput needs.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        struct stat st
        {
        };
        // lstat describes a link itself rather than its target. The structure starts zeroed, so an
        // entry that cannot be examined gets mode 0.
        lstat(QFile::encodeName(path).constData(), &st);
        // Octal, with the file type in the leading digits: a plain file with rights 0644 gives
        // "mode 100644 ".
        QString entry = QStringLiteral("mode %1 ").arg(st.st_mode, 0, 8);
        // isFile() follows links and S_ISREG here does not. A link to a file passes the first test
        // and fails the second, so it is recorded by its mode alone.
        if (info.isFile() && S_ISREG(st.st_mode)) {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha1);
            // The "unreadable" cases make files that the test itself cannot open unless it is
            // root. They are marked as unread, and mode and size still tell whether they changed.
            if (f.open(QIODevice::ReadOnly))
                hash.addData(&f);
            else
                entry += QStringLiteral("(unread) ");
            entry += QStringLiteral("%1 bytes %2")
                         .arg(st.st_size)
                         .arg(QString::fromLatin1(hash.result().toHex()));
        } else if (S_ISCHR(st.st_mode)) {
            // A device has no content to hash, so its numbers identify it. A device replaced by a
            // plain file would change its mode as well.
            entry += QStringLiteral("device %1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
        }
        snap.insert(QDir(root).relativeFilePath(path), entry);
    }
    return snap;
}

// The text shown when a check on a run fails.
QString Describe(const Run &r)
{
    // stderr is inserted last because each arg() call also searches the text inserted before it: a
    // "%1" in the converter's message would otherwise be taken for a place marker.
    return QStringLiteral("exit %1, signal %2%3, stderr:\n%4")
        .arg(r.exitCode)
        .arg(r.signal)
        .arg(r.timedOut ? QStringLiteral(", timed out") : QString())
        .arg(r.err);
}

// The undefined-behaviour sanitizer by default reports "runtime error:" and lets the program go
// on, so the exit status alone would not show it; the text has to be searched.
bool Sanitized(const Run &r)
{
    return r.err.contains(QLatin1String("Sanitizer"))
        || r.err.contains(QLatin1String("runtime error:"));
}

// A fixture that cannot be written ends the whole test program, since the checks after it would
// mean nothing.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file that cannot be opened gives the same empty result as an empty one; callers notice through
// what they then expect to find in it.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One track, with CRLF line ends. The byte order mark case of oddProject reuses it and expects
// that one track on the page.
const QByteArray GoodProject = "<REAPER_PROJECT 0.1 \"6.0/linux\" 1\r\n"
                               "  TEMPO 120 4 4\r\n"
                               "  <TRACK {A}\r\n"
                               "    NAME \"Kick\"\r\n"
                               "    VOLPAN 1 0 -1 -1 1\r\n"
                               "  >\r\n"
                               ">\r\n";

// The tests count `class="track"` to learn how many tracks reached the page, and oddProject checks
// for the closing tags at the end to know that the page is whole.
const QByteArray GoodTemplate
    = "<html><body><h1>##FILE-NAME##</h1>\n"
      "<!-- TRACK-START --><div class=\"track\">##TRACK-NUM## ##TRACK-NAME##"
      "<!-- FX-START --><span class=\"fx\">##FX-NAME##</span><!-- FX-END -->"
      "<!-- ITEM-START --><span class=\"item\">##ITEM-NAME##</span><!-- ITEM-END -->"
      "</div>\n<!-- TRACK-END --></body></html>\n";

// Contents of the out.htm that setUp makes. A converter that truncated or replaced it would change
// its size or hash in the snapshot.
const QByteArray Precious = "a page the user keeps\n";

// `text` with every '@' made a NUL byte.
QByteArray Nul(const char *text)
{
    // The replacement has to come after construction, because a QByteArray made from a C string
    // stops at the first NUL. "12@0" becomes four bytes: 1, 2, NUL, 0. Text passed here can
    // therefore not hold a literal '@'.
    return QByteArray(text).replace('@', '\0');
}

// The search resumes one byte after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
int Count(const QByteArray &haystack, const QByteArray &needle)
{
    int n = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++n;
    return n;
}

// The markup of a page with its text and attribute values left out: the tags in order.
QStringList Tags(const QByteArray &page)
{
    QStringList tags;
    // A tag begins with "<" and a letter, "/" or "!", so comments are listed as well. Quoted
    // values are consumed whole, which keeps a ">" inside one from ending the tag early.
    static const QRegularExpression tag(
        QStringLiteral("<[a-zA-Z/!][^>\"']*(?:(?:\"[^\"]*\"|'[^']*')[^>\"']*)*>"));
    // Each quoted value becomes an empty pair of quotes: title="n1" and title="x" both end as
    // title="", and pages that differ only in their names give equal lists.
    static const QRegularExpression value(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    auto it = tag.globalMatch(QString::fromUtf8(page));
    while (it.hasNext())
        tags << it.next().captured().replace(value, QStringLiteral("\"\""));
    return tags;
}

// Callers ask only when running as root, so null then means that the system has no such user. The
// result points to storage owned by the C library: it must not be freed, and a later getpwnam may
// overwrite it.
const passwd *Nobody()
{
    return geteuid() == 0 ? getpwnam("nobody") : nullptr;
}

} // namespace

// Each test builds its files in a fresh folder, runs the converter on them as a child process and
// judges it by exit status, stderr, memory and what the folder then holds. Qt Test runs init()
// before every row, and a slot ending in _data supplies the rows for the slot of the same name.
// The three "bad" tests only prepare the fault and leave the judging to expectFailure; the others
// expect a page, or at least bounded use of memory, and do their own checks.
class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void badProject_data();
    void badProject();
    void oddProject_data();
    void oddProject();
    void hugeProject();
    void badTemplate_data();
    void badTemplate();
    void badOutput_data();
    void badOutput();
    void hostileNames();
    void tokensInNamesMultiply();

private:
    // A fresh folder with good.rpp, template.htm and an existing out.htm.
    QString setUp();
    // Runs the converter and checks a failure: exit status 1, the message names `file` (and
    // `line` when given) and matches `what`, and nothing in the folder changed.
    void expectFailure(const QStringList &args, const QString &file, int line, const QString &what,
        const passwd *asUser = nullptr);

    // Owns the folder, which is deleted with everything in it when this is replaced or destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of m_dir, set by init().
    QString m_root;
};

// Qt Test calls this before each test and each data row, so permissions, folders and devices made
// for one row never reach the next.
void TestBadInput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path();
}

// Not a hook of Qt Test: each test calls it itself, before adding its own files and before any
// snapshot is taken.
QString TestBadInput::setUp()
{
    Write(m_root + QStringLiteral("/good.rpp"), GoodProject);
    Write(m_root + QStringLiteral("/template.htm"), GoodTemplate);
    Write(m_root + QStringLiteral("/out.htm"), Precious);
    return m_root;
}

// The QVERIFY and QSKIP macros return only from this function, not from the test that called it,
// so callers make it their last statement.
void TestBadInput::expectFailure(const QStringList &args, const QString &file, int line,
    const QString &what, const passwd *asUser)
{
    // Taken after the caller has finished its files and permissions, so any difference later is
    // the converter's doing.
    const Snapshot before = Take(m_root);
    const Run r = Convert(args, m_root, 60, asUser);
    const QString got = Describe(r);
    // A checkout in a private folder (/root) is out of reach for the other user.
    if (asUser && (r.exitCode == 126 || r.exitCode == 127) && r.err.isEmpty())
        QSKIP("the user 'nobody' cannot run the converter from this folder");
    // Crashes and hangs are ruled out first; a killed run has exitCode -1 and would otherwise show
    // up only as a wrong status.
    QVERIFY2(!r.timedOut && r.signal == 0 && !Sanitized(r), qPrintable(got));
    QVERIFY2(r.exitCode == 1, qPrintable(got));
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(file)),
        qPrintable(QStringLiteral("no file name: ") + got));
    if (line > 0)
        QVERIFY2(r.err.contains(QStringLiteral("line %1").arg(line)),
            qPrintable(QStringLiteral("no line: ") + got));
    // `what` lists alternatives because part of the wording may come from the system. A dot does
    // not match a line break, so a pattern with ".*" must match within one line of the message.
    QVERIFY2(r.err.contains(QRegularExpression(what, QRegularExpression::CaseInsensitiveOption)),
        qPrintable(QStringLiteral("does not say what is wrong: ") + got));
    // Bytes from a hostile file must not reach the terminal as control sequences.
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x08\\x0b-\\x1f\\x7f-\\x9f]"));
    // Only tab and line feed are let through below 0x20; carriage return, DEL and the range 0x80
    // to 0x9f count as control characters too.
    QVERIFY2(!r.err.contains(control), qPrintable(QStringLiteral("control characters: ") + got));
    // The loop comes before the comparison of keys so that a failure names the changed entry. A
    // deleted file is caught there as well: value() gives an empty string for it, while each
    // recorded entry starts with "mode". Comparing the keys then finds files that were added.
    const Snapshot after = Take(m_root);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(
            after.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
    QCOMPARE(after.keys(), before.keys());
    // Puts the message in the test log, where a person can judge its wording.
    qInfo("%s", qPrintable(r.err.trimmed()));
}

// Projects that cannot be read. Each is converted with --force over an existing page, which
// must survive.
void TestBadInput::badProject_data()
{
    // The values of each row must follow the order and the types of these columns.
    QTest::addColumn<QByteArray>("bytes"); // empty: see `setup`
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");

    QTest::newRow("missing") << QByteArray() << "missing" << 0 << "not found|no such file";
    QTest::newRow("folder") << QByteArray() << "folder" << 0 << "folder|directory";
    QTest::newRow("unreadable") << QByteArray() << "unreadable" << 0 << "permission|denied";
    QTest::newRow("100000-character line")
        << QByteArray("<REAPER_PROJECT 0.1\n<TRACK\nNAME \"" + QByteArray(100000, 'x') + "\"\n>\n")
        << "" << 3 << "overflow|longer than|too long";
    // Here no line end ever comes, so the length has to be noticed while the line is still being
    // read.
    QTest::newRow("100000 characters, no line end")
        << QByteArray("<REAPER_PROJECT 0.1\n" + QByteArray(100000, 'y')) << "" << 2
        << "overflow|longer than|too long";
    QByteArray notes = "<REAPER_PROJECT 0.1\n<NOTES 0 2\n";
    for (int i = 0; i < 1100; ++i)
        notes += "|" + QByteArray(1000, 'n') + "\n";
    QTest::newRow("notes of over a million characters")
        << notes << "" << 1046 << "notes are longer than";
    QByteArray tracks = "<REAPER_PROJECT 0.1\n";
    for (int t = 0; t < 32768; ++t)
        tracks += "<TRACK\n>\n";
    QTest::newRow("32,768 tracks")
        << tracks << "" << 65536 << "subscript out of range.*32767 tracks";
    QTest::newRow("only NUL bytes")
        << QByteArray(1 << 20, '\0') << "" << 1 << "overflow|longer than|too long";
    // The value holds control bytes such as 0x1a and 0x01, so this row also exercises the check in
    // expectFailure that none of them reaches stderr.
    QTest::newRow("binary bytes for a volume")
        << Nul("<REAPER_PROJECT 0.1\n<TRACK\nVOLPAN \x89PNG\x1a@\x01\xff 0\n>\n") << "" << 3
        << "is not a number";
    // 0xc3 announces a two-byte character, but 0x28 cannot be its second byte.
    QTest::newRow("invalid UTF-8 for a tempo")
        << QByteArray("<REAPER_PROJECT 0.1\nTEMPO \xc3\x28\xa0\xa1 4 4\n") << "" << 2
        << "is not a number";
    // A reader that treated the value as a C string would stop at the NUL and accept 12.
    QTest::newRow("NUL inside a number")
        << Nul("<REAPER_PROJECT 0.1\nTEMPO 12@0 4 4\n") << "" << 2 << "is not a number";
}

void TestBadInput::badProject()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, setup);
    QFETCH(int, line);
    QFETCH(QString, what);
    setUp();
    const QString project = m_root + QStringLiteral("/bad.rpp");
    const passwd *asUser = nullptr;
    if (setup == QLatin1String("folder")) {
        // A folder stands where the project file belongs.
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("bad.rpp")));
    } else if (setup == QLatin1String("unreadable")) {
        Write(project, GoodProject);
        // Leaves the file in place but readable by nobody except root.
        QVERIFY(QFile::setPermissions(project, QFileDevice::WriteOwner));
        // Permission bits do not stop root from reading, so under root the converter has to run as
        // another user for this case to mean anything.
        if (geteuid() == 0) {
            asUser = Nobody();
            if (!asUser)
                QSKIP("running as root, and there is no user 'nobody' to read as");
            // nobody may write the folder (and so could replace out.htm) but not read bad.rpp.
            QVERIFY(chmod(QFile::encodeName(m_root).constData(), 0777) == 0);
            QVERIFY(chmod(QFile::encodeName(m_root + QStringLiteral("/out.htm")).constData(), 0666)
                == 0);
        }
    } else if (setup != QLatin1String("missing")) {
        // An empty `setup` writes the row's bytes; "missing" writes nothing at all.
        Write(project, bytes);
    }
    // With -f the converter is allowed to replace out.htm, so nothing but the failure itself keeps
    // the old page in place.
    expectFailure(
        { project, QStringLiteral("-o"), m_root + QStringLiteral("/out.htm"), QStringLiteral("-t"),
            m_root + QStringLiteral("/template.htm"), QStringLiteral("-f") },
        project, line, what, asUser);
}

// Projects that are odd but readable: the page is written, whole and in valid UTF-8.
void TestBadInput::oddProject_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tracks"); // expected track entries on the page

    QByteArray random(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator gen(6);
    for (char &c : random)
        c = char(gen.bounded(256));
    // Whatever the bytes, a file that is no project reads as one without tracks.
    QTest::newRow("random binary bytes") << random << 0;

    // The first name has a NUL in the middle and the second is nothing but a NUL.
    QTest::newRow("NUL bytes in names")
        << Nul("<REAPER_PROJECT 0.1\n<TRACK\nNAME \"Dr@ms\"\n<ITEM\nNAME \"@\"\n>\n>\n") << 1;
    // Four kinds of bad sequence: a lead byte without its second byte, an encoded surrogate, a
    // five-byte form, and 0xff, which never occurs in UTF-8.
    QTest::newRow("invalid UTF-8 in names") << QByteArray(
        "<REAPER_PROJECT 0.1\n<TRACK\nNAME \"\xc3\x28 \xed\xa0\x80 \xf8\x88\x80\x80\x80 "
        "\xff\"\n>\n") << 1;
    // The mark stands before the "<" of the header, which must still be recognised for the track
    // to be found.
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbf" + GoodProject) << 1;

    // Well under the 32,767 tracks that badProject names as the limit, so every one has to appear.
    QByteArray many = "<REAPER_PROJECT 0.1\n";
    for (int t = 1; t <= 10000; ++t)
        many += "<TRACK\nNAME \"Track " + QByteArray::number(t) + "\"\nVOLPAN 1 0 -1 -1 1\n>\n";
    many += ">\n";
    QTest::newRow("10,000 tracks") << many << 10000;

    // A thousand blocks are opened inside an item and closed again, with indents that grow from 0
    // to 199 spaces and start over. The last three ">" close the item, the track and the project.
    QByteArray nested = "<REAPER_PROJECT 0.1\n<TRACK\nNAME \"Deep\"\n<ITEM\nNAME \"It\"\n";
    for (int d = 0; d < 1000; ++d)
        nested += QByteArray(size_t(d % 200), ' ') + "<BLOCK" + QByteArray::number(d) + "\n";
    for (int d = 0; d < 1000; ++d)
        nested += ">\n";
    nested += ">\n>\n>\n";
    QTest::newRow("1,000 nested blocks") << nested << 1;

    QByteArray extensions = "<REAPER_PROJECT 0.1\n<EXTENSIONS\n";
    for (int d = 0; d < 1000; ++d)
        extensions += "<X\n";
    extensions += "<TRACK\n"; // skipped with the extensions, which never close
    QTest::newRow("1,000 unclosed blocks") << extensions << 0;
}

void TestBadInput::oddProject()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, tracks);
    setUp();
    const QString project = m_root + QStringLiteral("/odd.rpp");
    Write(project, bytes);
    // This page does not exist yet, so no -f is needed.
    const QString out = m_root + QStringLiteral("/new.htm");
    const Snapshot before = Take(m_root);
    const Run r = Convert({ project, QStringLiteral("-o"), out, QStringLiteral("-t"),
                              m_root + QStringLiteral("/template.htm") },
        m_root);
    QVERIFY2(
        !r.timedOut && r.signal == 0 && !Sanitized(r) && r.exitCode == 0, qPrintable(Describe(r)));
    const QByteArray page = Read(out);
    // The template ends in one line feed, and the page is expected to carry a CRLF after it. A
    // page cut short fails here.
    QVERIFY(page.endsWith("</body></html>\n\r\n"));
    QCOMPARE(Count(page, "class=\"track\""), tracks);
    QStringDecoder utf8(QStringConverter::Utf8);
    (void)utf8.decode(page);
    QVERIFY2(!utf8.hasError(), "the page is not valid UTF-8");
    // With the new page taken out, the folder must equal what it was before the run, project and
    // template included.
    Snapshot after = Take(m_root);
    after.remove(QStringLiteral("new.htm"));
    QCOMPARE(after, before);
}

// A 1 GB project of ordinary lines, most of them envelope points as in a long automated mix.
// The reader streams, so the converter's memory stays far below the file's size.
void TestBadInput::hugeProject()
{
    setUp();
    const QString project = m_root + QStringLiteral("/huge.rpp");
    const qint64 target = qint64(1) << 30;
    // Twice the project's size is asked for, which leaves room for more than the project itself.
    if (QStorageInfo(m_root).bytesAvailable() < 2 * target)
        QSKIP("less than 2 GB free in the temporary folder");
    int tracks = 0;
    {
        QByteArray track = "  <TRACK {0}\n    NAME \"Strings\"\n    VOLPAN 0.5 0 -1 -1 1\n"
                           "    MUTESOLO 0 0 0\n    PEAKCOL 16576\n    <VOLENV2\n      ACT 1 -1\n";
        // Stops 64 bytes short of 1 MiB. A point line is shorter than that and the closing lines
        // add 10 bytes, so each track stays just under 1 MiB.
        for (int p = 0; track.size() < (1 << 20) - 64; ++p)
            track += "      PT " + QByteArray::number(p * 0.25, 'f', 2) + " 0.7071 0\n";
        track += "    >\n  >\n";
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  TEMPO 120 4 4\n") > 0);
        // The loop also counts the tracks, a little over a thousand, and that count is what the
        // page is checked against.
        for (; f.size() < target; ++tracks)
            QVERIFY(f.write(track) == track.size());
        QVERIFY(f.write(">\n") == 2);
    }
    const QString out = m_root + QStringLiteral("/huge.htm");
    const Run r = Convert({ project, QStringLiteral("-o"), out, QStringLiteral("-t"),
                              m_root + QStringLiteral("/template.htm") },
        m_root, 600);
    // Removed before the checks, because a failing QVERIFY returns at once and would leave the
    // gigabyte on disk until the folder goes.
    QFile::remove(project);
    QVERIFY2(
        !r.timedOut && r.signal == 0 && !Sanitized(r) && r.exitCode == 0, qPrintable(Describe(r)));
    QCOMPARE(Count(Read(out), "class=\"track\""), tracks);
#ifdef MIXSCRIBE_ASAN
    const long limitKb = 768 * 1024; // the sanitizer's shadow memory and quarantine come on top
#else
    // An eighth of the project's size, so a converter that held the whole file in memory would
    // fail.
    const long limitKb = 128 * 1024;
#endif
    qInfo("peak memory of the converter: %ld MB", r.maxRssKb / 1024);
    QVERIFY2(r.maxRssKb < limitKb, qPrintable(QStringLiteral("%1 MB").arg(r.maxRssKb / 1024)));
}

void TestBadInput::badTemplate_data()
{
    // There is no column for a line number: badTemplate always passes 0, since these faults
    // concern the file as a whole.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("what");
    QTest::newRow("missing") << "missing"
                             << "not found|no such file";
    QTest::newRow("empty") << "empty"
                           << "empty";
    QTest::newRow("folder") << "folder"
                            << "folder|directory";
    QTest::newRow("unreadable") << "unreadable"
                                << "permission|denied";
    QTest::newRow("larger than a page may hold") << "huge"
                                                 << "larger than";
}

void TestBadInput::badTemplate()
{
    QFETCH(QString, setup);
    QFETCH(QString, what);
    setUp();
    const QString tmpl = m_root + QStringLiteral("/bad.htm");
    const passwd *asUser = nullptr;
    if (setup == QLatin1String("empty")) {
        Write(tmpl, QByteArray());
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("bad.htm")));
    } else if (setup == QLatin1String("huge")) {
        // Sparse: the size is what counts, not the bytes on disk.
        Write(tmpl, GoodTemplate);
        // 65 MiB, or 68,157,440 bytes. The file starts with a good template, so its size is the
        // only thing to object to.
        QVERIFY(QFile::resize(tmpl, qint64(65) << 20));
    } else if (setup == QLatin1String("unreadable")) {
        Write(tmpl, GoodTemplate);
        QVERIFY(QFile::setPermissions(tmpl, QFileDevice::WriteOwner));
        // As in badProject, root needs another user here. good.rpp is opened up too, so that the
        // template is the one file that user is refused.
        if (geteuid() == 0) {
            asUser = Nobody();
            if (!asUser)
                QSKIP("running as root, and there is no user 'nobody' to read as");
            QVERIFY(chmod(QFile::encodeName(m_root).constData(), 0777) == 0);
            QVERIFY(chmod(QFile::encodeName(m_root + QStringLiteral("/out.htm")).constData(), 0666)
                == 0);
            QVERIFY(chmod(QFile::encodeName(m_root + QStringLiteral("/good.rpp")).constData(), 0644)
                == 0);
        }
    }
    expectFailure(
        { m_root + QStringLiteral("/good.rpp"), QStringLiteral("-o"),
            m_root + QStringLiteral("/out.htm"), QStringLiteral("-t"), tmpl, QStringLiteral("-f") },
        tmpl, 0, what, asUser);
}

void TestBadInput::badOutput_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("output"); // relative to the folder
    // Kept apart from `output` because it states what the message must say, not what is passed to
    // the converter.
    QTest::addColumn<QString>("named"); // the file the message must name, relative
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("force");
    // The only row that leaves out -f.
    QTest::newRow("existing page without --force") << ""
                                                   << "out.htm"
                                                   << "out.htm"
                                                   << "exists|force" << false;
    QTest::newRow("in a missing folder")
        << ""
        << "nowhere/out.htm"
        << "nowhere/out.htm"
        << "no such|not found|does not exist|folder|directory" << true;
    QTest::newRow("a folder") << "folder"
                              << "out.htm"
                              << "out.htm"
                              << "folder|directory" << true;
    QTest::newRow("read-only") << "read-only"
                               << "out.htm"
                               << "out.htm"
                               << "permission|denied|read-only|not writable" << true;
    QTest::newRow("disk full") << "full"
                               << "full"
                               << "full"
                               << "space|full" << true;
    QTest::newRow("the template") << ""
                                  << "template.htm"
                                  << "template.htm"
                                  << "template" << true;
    // Comparing the two paths as text would not show that this is the template; they have to be
    // resolved to the same file.
    QTest::newRow("the template, spelt otherwise") << ""
                                                   << "./sub/../template.htm"
                                                   << "./sub/../template.htm"
                                                   << "template" << true;
    QTest::newRow("the project") << ""
                                 << "good.rpp"
                                 << "good.rpp"
                                 << "project" << true;
}

void TestBadInput::badOutput()
{
    QFETCH(QString, setup);
    QFETCH(QString, output);
    QFETCH(QString, named);
    QFETCH(QString, what);
    QFETCH(bool, force);
    setUp();
    // Made for every row, since "./sub/../template.htm" can be opened only if "sub" exists.
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("sub")));
    const passwd *asUser = nullptr;
    QString out = m_root + QLatin1Char('/') + output;
    // The folder gets a file inside, so that emptying or replacing it would show in the snapshot.
    if (setup == QLatin1String("folder")) {
        QVERIFY(QFile::remove(out));
        QVERIFY(QDir(m_root).mkdir(output));
        Write(out + QStringLiteral("/inside.htm"), Precious);
    } else if (setup == QLatin1String("read-only")) {
        // Only the file is write-protected; its folder stays writable. A converter that wrote a
        // new file and renamed it over this one would succeed, so it has to respect the file's own
        // permissions.
        QVERIFY(QFile::setPermissions(
            out, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        if (geteuid() == 0) {
            asUser = Nobody();
            if (!asUser)
                QSKIP("running as root, and there is no user 'nobody' to write as");
            QVERIFY(chmod(QFile::encodeName(m_root).constData(), 0777) == 0);
        }
    } else if (setup == QLatin1String("full")) {
        // Root could replace /dev/full itself by a rename, so it gets a private copy of the
        // device; anyone else uses the real one, which they cannot replace.
        if (geteuid() == 0) {
            // Major 1, minor 7 is /dev/full on Linux, where each write fails for lack of space.
            QVERIFY(mknod(QFile::encodeName(out).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
            QFile probe(out);
            QVERIFY(probe.open(QIODevice::WriteOnly));
            // write() may only fill QFile's buffer and report success, so it takes the flush to
            // reach the device. If both succeed, the node does not act like /dev/full and the case
            // proves nothing.
            if (probe.write("x", 1) == 1 && probe.flush())
                QSKIP("device files do not work in the temporary folder");
        } else {
            // An absolute path, which is why the call at the end tests `named` before putting the
            // folder in front of it.
            out = named = QStringLiteral("/dev/full");
        }
    }
    QStringList args { m_root + QStringLiteral("/good.rpp"), QStringLiteral("-o"), out,
        QStringLiteral("-t"), m_root + QStringLiteral("/template.htm") };
    if (force)
        args << QStringLiteral("-f");
    expectFailure(args, QDir::isAbsolutePath(named) ? named : m_root + QLatin1Char('/') + named, 0,
        what, asUser);
}

// Names that look like markup, section markers and tokens must reach the page as text: no
// script runs, and the page has exactly the markup of the same project with plain names.
void TestBadInput::hostileNames()
{
    setUp();
    // Each name attacks one thing: script and image tags, section markers, tokens, a quote that
    // would end an attribute, closing tags and the start of a condition.
    const QList<QByteArray> names {
        "<script>alert(1)</script>",
        "<!-- TRACK-END -->",
        "##TRACK-NAME##",
        "<!-- FX-START -->x<!-- FX-END -->",
        "\"><img src=x onerror=alert(1)>",
        "</div></body>",
        "##TRACK-NAME####TRACK-NAME####FX-NAME##",
        "<!-- TRACK-START -->",
        "(#IF-IS-GROUP",
    };
    // Both projects have the same structure, nine tracks with one effect and one item each, and
    // differ only in their names. Any difference in the markup of the pages must therefore come
    // from the names.
    const auto project = [&](bool plain) {
        QByteArray p
            = "<REAPER_PROJECT 0.1\n<NOTES 0 2\n|" + (plain ? QByteArray("n") : names[0]) + "\n>\n";
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QByteArray name = plain ? "n" + QByteArray::number(i) : names[i];
            // Quoted as the program that wrote the file would: with a quote the name lacks.
            const QByteArray q = name.contains('"') ? (name.contains('\'') ? "`" : "'") : "\"";
            const QByteArray quoted = q + name + q;
            p += "<TRACK\nNAME " + quoted + "\n<FXCHAIN\n<VST " + quoted + " " + quoted
                + " 0 \"\"\n>\n>\n<ITEM\nNAME " + quoted + "\n>\n>\n";
        }
        return p;
    };
    // The track name is used both inside an attribute and as text, and the notes both in the title
    // and in the body, so escaping is tried in each place.
    const QByteArray tmpl
        = "<html><head><title>##NOTES##</title></head><body>##NOTES##\n"
          "<!-- TRACK-START --><div class=\"track\" title=\"##TRACK-NAME##\">##TRACK-NAME##"
          "<!-- FX-START --><span class=\"fx\">##FX-NAME## ##FX-DLL##</span><!-- FX-END -->"
          "<!-- ITEM-START --><span class=\"item\">##ITEM-NAME##</span><!-- ITEM-END -->"
          "</div>\n<!-- TRACK-END --></body></html>\n";
    Write(m_root + QStringLiteral("/t.htm"), tmpl);
    QByteArray pages[2];
    // Index 0 is the project with the hostile names and index 1 the plain one; the number also
    // goes into the file names.
    for (int plain = 0; plain < 2; ++plain) {
        const QString rpp = m_root + QStringLiteral("/p%1.rpp").arg(plain);
        const QString out = m_root + QStringLiteral("/p%1.htm").arg(plain);
        Write(rpp, project(plain));
        const Run r = Convert({ rpp, QStringLiteral("-o"), out, QStringLiteral("-t"),
                                  m_root + QStringLiteral("/t.htm") },
            m_root);
        QVERIFY2(!r.timedOut && r.signal == 0 && !Sanitized(r) && r.exitCode == 0,
            qPrintable(Describe(r)));
        pages[plain] = Read(out);
    }
    const QByteArray &page = pages[0];
    // Nine of each: a marker taken from a name as a real one would add or drop sections.
    QCOMPARE(Count(page, "class=\"track\""), int(names.size()));
    QCOMPARE(Count(page, "class=\"fx\""), int(names.size()));
    QCOMPARE(Count(page, "class=\"item\""), int(names.size()));
    QVERIFY2(!page.contains("<script") && !page.contains("<img"), page.constData());
    QCOMPARE(Tags(page), Tags(pages[1]));
    // The names are still there to read, as text.
    QVERIFY(page.contains("alert(1)"));
    // The token from a name must still be there unexpanded.
    QVERIFY(page.contains("##TRACK-NAME##"));
}

// Names are expanded in turn when they hold a later step's token, so a 60 kB project and a 3 kB
// template can ask for a page of many gigabytes. The converter must stay within bounded memory
// either way: a page of bounded size, or a clear refusal.
void TestBadInput::tokensInNamesMultiply()
{
    setUp();
    // 2,900 tokens of 11 characters make a name of 31,900, far below the 100,000 that badProject
    // expects to be refused as a line. With 100 effect names of 300 characters and 200 uses of the
    // track name in the template, full expansion would come to about 200 x 2,900 x 30,000 bytes,
    // or 17.4 GB.
    QByteArray project = "<REAPER_PROJECT 0.1\n<TRACK\nNAME \"";
    for (int i = 0; i < 2900; ++i)
        project += "##FX-LIST##";
    project += "\"\n";
    for (int i = 0; i < 100; ++i)
        project += "<VST \"" + QByteArray(300, 'F') + "\" \"f.dll\"\n";
    project += ">\n";
    QByteArray tmpl = "<html><!-- TRACK-START -->";
    for (int i = 0; i < 200; ++i)
        tmpl += "##TRACK-NAME##";
    tmpl += "<!-- TRACK-END --></html>";
    const QString rpp = m_root + QStringLiteral("/amp.rpp");
    const QString htm = m_root + QStringLiteral("/amp.htm");
    Write(rpp, project);
    Write(htm, tmpl);
    // The only run with a memory limit, 1024 MB. It has -f because out.htm already exists.
    const Run r = Convert({ rpp, QStringLiteral("-o"), m_root + QStringLiteral("/out.htm"),
                              QStringLiteral("-t"), htm, QStringLiteral("-f") },
        m_root, 120, nullptr, 1024);
    // Both outcomes are accepted, but a refusal must name a file in the folder. Running into the
    // limit and dying of it would show as a signal or a sanitizer report and fail.
    QVERIFY2(!r.timedOut && r.signal == 0 && !Sanitized(r)
            && (r.exitCode == 0 || (r.exitCode == 1 && r.err.contains(m_root))),
        qPrintable(Describe(r)));
    // 256 MiB, or 268,435,456 bytes, is the most a page may take here.
    QVERIFY(QFileInfo(m_root + QStringLiteral("/out.htm")).size() < (qint64(256) << 20));
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
