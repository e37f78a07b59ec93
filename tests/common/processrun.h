#pragma once

// A program (the converter, git) run to its end as a script runs it: in a scratch folder, with
// an environment of the test's choosing, judged by its exit status and what it wrote.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QString err;

    QString outText() const { return QString::fromUtf8(out); }
};

// This process's environment in an English UTF-8 locale, the one every run starts from.
inline QProcessEnvironment RunEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    return env;
}

// A run that does not finish within a minute, or crashes, says so in err (exit code -1).
inline Run RunProcess(const QString &program, const QStringList &args, const QString &dir,
    const QProcessEnvironment &env = RunEnvironment())
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = QStringLiteral("did not finish: ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
