// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test function that needs something in place from its process's start (a
// shim loaded with LD_PRELOAD, a locale that Qt's threads read) runs again,
// alone, in a process of its own started with it: nothing changes this
// process's environment under its threads, and the function is never left
// out of a run (nor reported skipped there) for want of it.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

// Call it in the test function when the environment lacks what it needs,
// and return: the child's failure is the function's failure, its skip the
// function's skip. variables: "NAME=value" each.
inline void RunAloneInAProcessOfItsOwn(const QStringList& variables) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : variables) {
        const qsizetype eq = variable.indexOf('=');
        environment.insert(variable.left(eq), variable.mid(eq + 1));
    }
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag != nullptr && *tag != '\0') {
        function += ':' + QString::fromLocal8Bit(tag);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {function});
    // Only a limit for a hang: the child ends as soon as its one function has run.
    if (!child.waitForFinished(5 * 60 * 1000)) {
        child.kill();
        child.waitForFinished(-1);
        QFAIL(qPrintable(function + " did not end in its own process: " + child.errorString() +
                         "\n" + QString::fromLocal8Bit(child.readAll())));
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(function + " failed in its own process:\n" + output));
    if (const qsizetype skip = output.indexOf("SKIP   : "); skip >= 0) {
        QSKIP(qPrintable(output.mid(skip, output.indexOf('\n', skip) - skip)));
    }
}
