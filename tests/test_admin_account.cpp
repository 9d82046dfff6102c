/*
 * Runs the admin tool's account command as a separate process on a setting file inside a per-test
 * temporary folder, then checks its exit code, its standard error and what it left on disk. The
 * AdminAccount fixture builds the command line as the setting path, then "account", then the
 * test's arguments. It writes the password lines to standard input and closes it, then collects
 * the exit code and the error text. Results are read back through Account::load, through file
 * modes from stat, and in the first test through a log written under LD_PRELOAD. Lock tests create
 * or hold the setting's ".lock" file before the run to control how long the command waits.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <app/Account.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using app::Account;

namespace {

const QString kUser = QStringLiteral("1001");
// The inner space checks that the whole input line becomes the password, not only its first word;
// run() adds the newline.
const QByteArray kPassword = "se cret";

// The admin tool's account command, run as its own process on a setting in a folder of the test.
class AdminAccount : public ::testing::Test {
protected:
    // Each test gets its own QTemporaryDir, so the setting does not exist until a command or the
    // test creates it.
    QString setting() const { return dir.filePath(QStringLiteral("account.ini")); }

    // Starts "account ARGS..." with the password lines on standard input.
    void start(QProcess& p, const QStringList& args, const QByteArray& input)
    {
        // The driver receives "SETTING account ARGS...", so the setting path always comes before
        // the command name.
        p.start(QStringLiteral(ACCOUNT_DRIVER), QStringList{setting(), QStringLiteral("account")} + args);
        ASSERT_TRUE(p.waitForStarted());
        p.write(input);
        // Closing the write channel gives the child end of input after the given lines; a command
        // reading to the end would otherwise block until the 60 s timeout.
        p.closeWriteChannel();
    }

    struct Result {
        int exitCode;
        QString err;
    };
    // A crash or kill maps to -1, so it is never mistaken for success (0) or for the exit code 1
    // that check and set use for refusals.
    Result run(const QStringList& args, const QByteArray& input = kPassword + "\n")
    {
        QProcess p;
        start(p, args, input);
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function returning a value;
        // on a timeout the partial result is still returned and compared.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
    }

    static mode_t mode(const QString& path)
    {
        struct stat st {};
        // The 07777 mask drops the file-type bits: a regular file with st_mode 0100600 gives 0600.
        // A failed stat yields 0, which matches no expected mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    QTemporaryDir dir;
};

TEST_F(AdminAccount, SetMakesTheSettingPrivateFromItsFirstByte)
{
    // A null "before" only removes the setting; the other case first writes a section header at
    // 0644, so the command must replace a world-readable file.
    const struct {
        const char* what;
        QByteArray before; // null: no setting yet
    } cases[] = {{"new setting", QByteArray()}, {"over a setting readable by all", QByteArray("[Teacher]\n")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(setting());
        if (!c.before.isNull()) {
            QFile f(setting());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(setting()).constData(), 0644), 0);
        }
        const QString log = dir.filePath(QStringLiteral("watch.log"));
        QFile::remove(log);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The prefix is the setting path itself, so the lock "account.ini.lock" and any other name
        // that starts with that path are logged too.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CREATE_WATCH));
        env.insert(QStringLiteral("CREATE_WATCH_PREFIX"), setting());
        env.insert(QStringLiteral("CREATE_WATCH_LOG"), log);
        p.setProcessEnvironment(env);
        start(p, {QStringLiteral("set"), kUser}, kPassword + "\n");
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        QFile watch(log);
        ASSERT_TRUE(watch.open(QIODevice::ReadOnly)) << "the watch saw nothing";
        int seen = 0;
        for (const QByteArray& line : watch.readAll().split('\n')) {
            // Only lock-file lines are skipped, so every other logged creation under the prefix
            // counts as the setting or a file carrying its contents.
            if (line.isEmpty() || line.endsWith(".lock"))
                continue; // the lock holds a process id, no secret
            ++seen;
            // Each log line is read as a path, a space and an octal mode. "… 600" gives 0600 and
            // passes; "… 644" leaves 044 in the group and other bits and fails.
            const mode_t m = line.split(' ').value(1).toUInt(nullptr, 8);
            EXPECT_EQ(m & 077, 0u) << line.toStdString();
        }
        // Without this check, an empty or lock-only log would pass the mode loop without testing
        // anything.
        EXPECT_GT(seen, 0) << "the watch saw the setting neither made nor renamed";
        EXPECT_EQ(mode(setting()), 0600u);
        // QDir::Hidden also lists dot-files, so a hidden temporary name left behind would make the
        // list differ from exactly these two files.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("account.ini"), QStringLiteral("watch.log")}))
            << "no temporary file or lock stays behind";
        EXPECT_TRUE(Account::load(setting()).matches(kUser, QString::fromUtf8(kPassword)));
    }
}

TEST_F(AdminAccount, RefusesAUserNumberOrPasswordThatIsNotUtf8)
{
    // The user number goes through printf in the shell, so it carries backslash escapes; the
    // password is written to stdin as raw bytes.
    const struct {
        const char* what;
        QByteArray user;     // octal escapes for printf
        QByteArray password; // raw bytes
    } cases[] = {
        {"password in GBK", "1001", "\xc3\xdc\xc2\xeb"},
        {"password with a stray continuation byte", "1001", "pass\x80word"},
        {"password with an overlong slash", "1001", "pw\xc0\xaf"},
        {"password cut inside a character", "1001", "pw\xe6\xb1"},
        {"user number in GBK", "\\275\\314\\312\\246", "pw"},
        {"user number in Latin-1", "caf\\351", "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The shell makes the raw bytes of the argument; QProcess would pass only UTF-8.
        QProcess p;
        // Inside the script, $0 is the driver, $1 the setting and $2 the escaped user. The printf
        // output becomes a single argument in raw bytes, and exec makes the exit code the
        // command's own.
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1\" account set \"$(printf \"$2\")\""),
                                       QStringLiteral(ACCOUNT_DRIVER), setting(), QString::fromLatin1(c.user)});
        ASSERT_TRUE(p.waitForStarted());
        p.write(c.password + "\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_NE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("not valid UTF-8"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("nothing was changed"))) << err.toStdString();
        // A refusal must not create the setting, not even an empty one.
        EXPECT_FALSE(QFile::exists(setting()));
    }

    // The same characters in UTF-8 are taken.
    const Result ok = run({QStringLiteral("set"), QStringLiteral("教师")}, QByteArray("密码\n"));
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(Account::load(setting()).matches(QStringLiteral("教师"), QStringLiteral("密码")));
}

TEST_F(AdminAccount, SaysWhichLockItWaitsForAndGivesUpSoonOnALeftOverOne)
{
    // The setting path plus ".lock" is also the name QLockFile is given in the later tests.
    const QString lockPath = setting() + QStringLiteral(".lock");
    {
        // A lock that names no process: left over, or being written this instant.
        QFile left(lockPath);
        // Opening write-only creates the file empty; it is closed when the block ends, so the
        // command finds an empty lock.
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    QElapsedTimer clock;
    clock.start();
    const Result r = run({QStringLiteral("set"), kUser});
    // run() would wait up to 60 s. Staying under 25 s shows the command gives up because of what
    // the lock contains, not because of its age.
    EXPECT_LT(clock.elapsed(), 25000) << "gave up before the lock went stale by age";
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("waiting for the lock file ") + lockPath)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("remove that file"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(setting()));
    EXPECT_TRUE(QFile::exists(lockPath)) << "another's lock is not taken away";
    QFile::remove(lockPath);
}

TEST_F(AdminAccount, TakesOverTheLockOfAWriterThatIsGone)
{
    QProcess gone;
    // The short-lived "true" process supplies a process id whose process has already ended by the
    // time the lock is written.
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // A lock as a writer leaves it when it is killed: ours, with the process id of one that ended.
    const QString lockPath = setting() + QStringLiteral(".lock");
    QByteArray info;
    {
        // QLockFile writes its own info, so reading it while held gives the exact layout the
        // command expects. Leaving the block unlocks it and removes the file.
        QLockFile ours(lockPath);
        ASSERT_TRUE(ours.tryLock(0));
        QFile f(lockPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        info = f.readAll();
    }
    QFile left(lockPath);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // The first line (the process id) is swapped for the ended one and the rest is kept:
    // "OWNPID\n…" becomes "PID\n…".
    left.write(QByteArray::number(pid) + info.mid(info.indexOf('\n')));
    left.close();
    const Result r = run({QStringLiteral("set"), kUser});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The owner is gone, so the command takes over at once and never prints the waiting message.
    EXPECT_FALSE(r.err.contains(QStringLiteral("waiting"))) << r.err.toStdString();
    EXPECT_TRUE(Account::load(setting()).matches(kUser, QString::fromUtf8(kPassword)));
}

TEST_F(AdminAccount, WaitsForALiveWriterAndSaysSoWhileItWaits)
{
    // The lock is held by this test process, which stays alive, so the command has to wait.
    QLockFile held(setting() + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    QProcess p;
    start(p, {QStringLiteral("set"), kUser}, kPassword + "\n");
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    // Stderr is polled in 100 ms steps until the message appears, the command exits, or one second
    // before kLockWaitMs. That margin releases the lock before the command's own wait runs out.
    while (!err.contains("waiting for the lock file") && clock.elapsed() < Account::kLockWaitMs - 1000
           && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    EXPECT_TRUE(err.contains(QFile::encodeName(setting()) + ".lock")) << err.toStdString();
    // Releasing the lock lets the waiting command go on, so it should finish with 0.
    held.unlock();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << (err + p.readAllStandardError()).toStdString();
    EXPECT_TRUE(Account::load(setting()).matches(kUser, QString::fromUtf8(kPassword)));
}

TEST_F(AdminAccount, CheckAndSetNameASettingOthersCouldChange)
{
    ASSERT_EQ(run({QStringLiteral("set"), kUser}).exitCode, 0);
    // 0620 gives the group write access to the setting.
    ASSERT_EQ(::chmod(QFile::encodeName(setting()).constData(), 0620), 0);
    Result r = run({QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("chmod go-w ") + setting())) << r.err.toStdString();

    ASSERT_EQ(::chmod(QFile::encodeName(setting()).constData(), 0600), 0);
    // 0777 makes the containing folder writable by everyone, which both check and set must name.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    r = run({QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("chmod go-w ") + dir.path())) << r.err.toStdString();
    r = run({QStringLiteral("set"), kUser});
    EXPECT_EQ(r.exitCode, 1) << "a setting in that folder would be refused at start-up";
    EXPECT_TRUE(r.err.contains(QStringLiteral("chmod go-w ") + dir.path())) << r.err.toStdString();

    // 0700 restores a private folder so check passes again.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    r = run({QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// Under a umask that lets the group write, whichever command makes the data folder first
// makes it private, so the setting put in it afterwards is taken at start-up.
TEST_F(AdminAccount, TheDataFolderIsPrivateWhicheverCommandMakesItFirst)
{
    const QString folder = dir.filePath(QStringLiteral("data/quenlo"));
    const QString settingThere = folder + QStringLiteral("/account.ini");
    // The shell sets the umask that the command inherits.
    auto runUnderUmask = [](const QStringList& args, const QByteArray& input) {
        QProcess p;
        // The shell sets umask 002 and then execs the driver with $0 as the driver and "$@" as the
        // arguments. A folder made without setting its own mode would get 0775, not the 0700
        // expected below.
        p.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), QStringLiteral("umask 002; exec \"$0\" \"$@\""),
                                                  QStringLiteral(ACCOUNT_DRIVER)} + args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return Result{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                      QString::fromUtf8(p.readAllStandardError())};
    };
    for (const char* first : {"database", "account"}) {
        SCOPED_TRACE(std::string("made by ") + first);
        // removeRecursively also succeeds when "data" does not exist yet, as on the first pass.
        ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("data"))).removeRecursively());
        const Result database = QLatin1String(first) == QLatin1String("database")
            ? runUnderUmask({folder, QStringLiteral("database"), QStringLiteral("create")}, QByteArray())
            : Result{0, QString()};
        ASSERT_EQ(database.exitCode, 0) << database.err.toStdString();
        const Result account = runUnderUmask({settingThere, QStringLiteral("account"), QStringLiteral("set"), kUser},
                                             kPassword + "\n");
        EXPECT_EQ(account.exitCode, 0) << account.err.toStdString();
        if (QLatin1String(first) == QLatin1String("account")) {
            // The database command then runs in a folder the account command already made.
            const Result later = runUnderUmask({folder, QStringLiteral("database"), QStringLiteral("create")}, QByteArray());
            EXPECT_EQ(later.exitCode, 0) << later.err.toStdString();
        }
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/test2.mdb")));
        const Account loaded = Account::load(settingThere);
        // An empty problem means load found nothing to refuse in the setting or its folder.
        EXPECT_TRUE(loaded.problem().isEmpty()) << loaded.problem().toStdString();
        EXPECT_TRUE(loaded.matches(kUser, QString::fromUtf8(kPassword)));
    }
}

} // namespace
