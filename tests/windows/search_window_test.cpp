// SPDX-License-Identifier: GPL-3.0-or-later
// The search window as a user meets it: the Search button, typing a text, OK,
// Stop, Cancel, closing by the frame, the two looks and the gauge.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "own_process.h"
#include "program_fixture.h"
#include "windows/search_window.h"

using namespace std::string_literals;
using quip::MessageKind;

namespace {

// Stands between the search window and the main window, passing every request
// on, so that a test can act at the event pass after a given line.
class LineHook : public quip::FileContext, public quip::Feedback {
public:
    explicit LineHook(quip::TMain_Frm& main) : m(main) {}

    std::function<void(int)> afterLine;  // called with the number of lines done
    bool noTagFile = false;

    bool tagFileSelected() const override { return !noTagFile && m.tagFileSelected(); }
    std::string currentTagFile() const override { return m.currentTagFile(); }
    const quip::Settings& settings() const override { return m.settings(); }
    std::string programDir() const override { return m.programDir(); }
    bool unattended() const override { return m.unattended(); }
    void setActivity(std::string_view text) override { m.setActivity(text); }
    void setBusyCursor(bool busy) override { m.setBusyCursor(busy); }
    void processEvents(quip::EventPass pass) override {
        if (pass == quip::EventPass::TimeSliced && afterLine) {
            afterLine(++m_lines);
        }
        m.processEvents(pass);
    }
    quip::Answer message(MessageKind kind, std::string_view text) override {
        return m.message(kind, text);
    }

private:
    quip::TMain_Frm& m;
    int m_lines = 0;
};

// A program folder whose default tagline file holds the given bytes, with the
// search window made as the program makes it.
struct SearchFixture {
    ProgramFixture p;
    std::unique_ptr<LineHook> hook;
    std::unique_ptr<quip::TSrch_Frm> search;

    explicit SearchFixture(const std::string& tagBytes, bool hooked = false) {
        WriteBytes(p.path("tags.tag"), tagBytes);
        WriteBytes(p.path("tags.bak"), "");
        p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
        p.attach = [this, hooked](quip::ToolWindows& windows) {
            if (hooked) {
                hook = std::make_unique<LineHook>(*p.main);
                search = std::make_unique<quip::TSrch_Frm>(
                    quip::MainWindowRoles(*hook, *hook, *p.main, *p.main));
            } else {
                search = std::make_unique<quip::TSrch_Frm>(*p.main);
            }
            windows.search = search.get();
        };
        p.start();
    }

    template <typename T = QWidget>
    T* control(const char* name) const {
        return search->findChild<T*>(name);
    }
    void click(const char* button) {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    // Types into the text box, letters beyond ASCII included; a character
    // beyond the BMP comes as one key, as a keyboard gives it.
    void type(const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, control("Srch_Edt"), Qt::Key_unknown,
                                text.mid(i, length), Qt::NoModifier);
            i += length - 1;
        }
    }

    // Search button, then the text typed, then OK.
    void searchFor(const QString& text) {
        p.click("Srch_Btn");
        control<QLineEdit>("Srch_Edt")->clear();
        type(text);
        click("Ok_Btn");
    }

    // The controls of the window that are shown, in a fixed order.
    QStringList look() const {
        QStringList shown;
        for (const char* name : {"Label1", "Srch_Edt", "Gauge", "Ok_Btn", "Stop_Btn", "Canc_Btn"}) {
            if (control(name)->isVisibleTo(search.get())) {
                shown << name;
            }
        }
        return shown;
    }

    QStringList scrLines() const {
        QStringList out;
        for (const std::string& l : p.scr()->lines()) {
            out << QString::fromLatin1(l.data(), static_cast<qsizetype>(l.size()));
        }
        return out;
    }
};

const QStringList kIdleLook = {"Label1", "Srch_Edt", "Ok_Btn", "Canc_Btn"};
const QStringList kBusyLook = {"Gauge", "Stop_Btn"};

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layout();
    void searchAppendsMatches_data();
    void searchAppendsMatches();
    void looksAndGauge();
    void stopPartWay();
    void noTaglineFileAtOk();
    void failureGivesTheMainWindowBack();
    void readErrorShowsItsText();
    void closeByFrame();
    void keys();
    void typingAtOnceSearchesTheTypedText();
};

void SearchWindowTest::layout() {
    SearchFixture f("");
    f.p.click("Srch_Btn");
    QCOMPARE(f.search->objectName(), QString("Srch_Frm"));
    QCOMPARE(f.search->windowTitle(), QString("Search For Taglines"));
    QCOMPARE(f.search->size(), QSize(282, 124));
    const struct {
        const char* name;
        QRect place;
        const char* text;
        const char* hint;
    } controls[] = {
        {"Label1", {24, 16, 64, 13}, "Search String", ""},
        {"Srch_Edt", {24, 32, 193, 21}, "", "Enter Search String"},
        {"Gauge", {16, 24, 249, 33}, nullptr, ""},
        {"Ok_Btn", {48, 80, 75, 33}, "OK", "Begin Search"},
        {"Stop_Btn", {104, 80, 75, 33}, "Stop", "Stop Search"},
        {"Canc_Btn", {160, 80, 75, 33}, "Cancel", "Cancel Search"},
    };
    for (const auto& c : controls) {
        QWidget* w = f.control(c.name);
        QVERIFY2(w, c.name);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label sizes itself to its text from its place.
            QCOMPARE(label->pos(), c.place.topLeft());
            QVERIFY(label->width() >= label->sizeHint().width());
        } else {
            QCOMPARE(w->geometry(), c.place);
        }
        QCOMPARE(w->toolTip(), QString(c.hint));
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QCOMPARE(b->text(), QString(c.text));
            QVERIFY(!b->icon().isNull());
        }
    }
    QVERIFY(f.control<QPushButton>("Ok_Btn")->isDefault());
    QStringList chain;
    QWidget* w = f.control("Stop_Btn");
    for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
        chain << w->objectName();
    }
    QCOMPARE(chain, (QStringList{"Stop_Btn", "Srch_Edt", "Ok_Btn", "Canc_Btn"}));
}

void SearchWindowTest::searchAppendsMatches_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("before");  // the results window's text first
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("message");

    std::string hundred;
    for (int i = 1; i <= 100; ++i) {
        hundred += (i % 40 == 0 || i == 7 ? "a Cat " : "a dog ") + std::to_string(i) + "\r\n";
    }
    const QStringList five = {"1", "2", "3", "4", "5"};

    QTest::newRow("cat, in file order and own case")
        << Bytes("Concatenate\r\nCAT nap\r\ndog\r\n") << ""
        << "cat" << QStringList{"Concatenate", "CAT nap"} << "2 Taglines Found, Out Of 3";
    QTest::newRow("a leading blank takes part")
        << Bytes("cat nap\r\nthe cat\r\n") << ""
        << " cat" << QStringList{"the cat"} << "1 Taglines Found, Out Of 2";
    QTest::newRow("the count takes in lines already there")
        << Bytes(hundred) << "1\n2\n3\n4\n5"
        << "cat" << (five + QStringList{"a Cat 7", "a Cat 40", "a Cat 80"})
        << "8 Taglines Found, Out Of 100";
    QTest::newRow("empty file") << Bytes("") << ""
                                << "cat" << QStringList{} << "0 Taglines Found, Out Of 0";
    QTest::newRow("empty text matches nothing")
        << Bytes("cat\r\ndog\r\n") << "kept\n"
        << "" << QStringList{"kept"} << "1 Taglines Found, Out Of 2";
    QTest::newRow("a line matched twice comes once")
        << Bytes("cat and cat\r\n") << ""
        << "CAT" << QStringList{"cat and cat"} << "1 Taglines Found, Out Of 1";
    QTest::newRow("accented letters keep their case")
        << Bytes("CAF\xc9\r\ncaf\xe9 noir") << "" << QString::fromUtf8("caf\u00e9")
        << QStringList{QString::fromLatin1("caf\xe9 noir")} << "1 Taglines Found, Out Of 2";
    // What the code page cannot hold is in no line, though the file shows "?" for it.
    for (const char* text : {"\u03c9\u03c9", "a\U0001F600"}) {
        QTest::newRow(qPrintable("not in the code page: " + QString::fromUtf8(text)))
            << Bytes("??\r\na??\r\nA?\r\n") << "" << QString::fromUtf8(text) << QStringList{}
            << "0 Taglines Found, Out Of 3";
    }
    QTest::newRow("the data ends at a Ctrl-Z")
        << Bytes(
               "cat 1\r\n\x1a"
               "cat 2\r\n")
        << ""
        << "cat" << QStringList{"cat 1"} << "1 Taglines Found, Out Of 1";
}

void SearchWindowTest::searchAppendsMatches() {
    QFETCH(QByteArray, file);
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    QFETCH(QString, message);
    SearchFixture f(file.toStdString());
    f.p.scr()->setPlainText(before);
    f.searchFor(text);
    QCOMPARE(f.p.dialogs.texts(), QStringList{message});
    QCOMPARE(f.p.dialogs.boxes[0].caption, QString("Information"));
    QCOMPARE(f.scrLines(), after);
    QVERIFY(!f.search->isVisible());
    QVERIFY(f.p.main->takesInput());
    QCOMPARE(f.p.main->panelText(1), QString("Idle"));
}

void SearchWindowTest::looksAndGauge() {
    SearchFixture f("cat\r\ndog\r\ncat\r\n", true);
    f.p.click("Srch_Btn");
    QVERIFY(f.search->isVisible());
    QVERIFY(!f.p.main->takesInput());
    QCOMPARE(f.look(), kIdleLook);

    QStringList gauge;
    f.hook->afterLine = [&](int) { gauge << f.control<QProgressBar>("Gauge")->text(); };
    QStringList lookUnderBox;
    QString panelUnderBox;
    f.p.dialogs.whileBoxIsUp = [&] {
        lookUnderBox = f.look();
        panelUnderBox = f.p.main->panelText(1);
    };
    f.type("cat");
    f.click("Ok_Btn");
    // Whole percentages, cut down, as each line is done.
    QCOMPARE(gauge, (QStringList{"33%", "66%", "100%"}));
    QCOMPARE(lookUnderBox, kBusyLook);
    QCOMPARE(panelUnderBox, QString("Searching..."));
    QVERIFY(!f.search->isVisible());

    // Shown again: the last text is still there, in the idle look, the gauge at 0.
    f.p.click("Srch_Btn");
    QCOMPARE(f.look(), kIdleLook);
    QCOMPARE(f.control<QLineEdit>("Srch_Edt")->text(), QString("cat"));
    QCOMPARE(f.control<QProgressBar>("Gauge")->value(), 0);
    QCOMPARE(f.p.main->panelText(1), QString("Idle"));
}

void SearchWindowTest::stopPartWay() {
    std::string file;
    for (int i = 1; i <= 100; ++i) {
        // Line 41 matches too: after Stop at most the line in hand is finished.
        file += (i % 10 == 0 || i == 41 ? "cat " : "dog ") + std::to_string(i) + "\r\n";
    }
    SearchFixture f(file, true);
    f.hook->afterLine = [&](int lines) {
        if (lines == 40) {
            f.click("Stop_Btn");
        }
    };
    f.searchFor("cat");
    QCOMPARE(f.scrLines(), (QStringList{"cat 10", "cat 20", "cat 30", "cat 40"}));
    QCOMPARE(f.p.dialogs.texts(), QStringList{"4 Taglines Found, Out Of 100"});
    QVERIFY(!f.search->isVisible());
    QVERIFY(f.p.main->takesInput());
    QCOMPARE(f.p.main->panelText(1), QString("Idle"));
}

void SearchWindowTest::noTaglineFileAtOk() {
    SearchFixture f("cat\r\n", true);
    f.p.click("Srch_Btn");
    f.hook->noTagFile = true;
    QStringList lookUnderBox;
    f.p.dialogs.whileBoxIsUp = [&] { lookUnderBox = f.look(); };
    f.type("cat");
    f.click("Ok_Btn");
    QCOMPARE(f.p.dialogs.texts(), QStringList{"No Tagline File Selected!"});
    QCOMPARE(f.p.dialogs.boxes[0].kind, MessageKind::Error);
    QCOMPARE(lookUnderBox, kBusyLook);
    // The window stays up, idle, and the main window stays out of use.
    QVERIFY(f.search->isVisible());
    QCOMPARE(f.look(), kIdleLook);
    QVERIFY(!f.p.main->takesInput());
    QCOMPARE(f.p.main->panelText(1), QString("Idle"));
    QVERIFY(f.p.scr()->lines().empty());
}

void SearchWindowTest::failureGivesTheMainWindowBack() {
    SearchFixture f("cat\r\n");
    f.p.scr()->setPlainText("earlier\n");
    bool mainEnabledUnderBox = false;
    bool searchShownUnderBox = true;
    QString panelUnderBox;
    f.p.dialogs.whileBoxIsUp = [&] {
        mainEnabledUnderBox = f.p.main->takesInput();
        searchShownUnderBox = f.search->isVisible();
        panelUnderBox = f.p.main->panelText(1);
    };
    f.p.click("Srch_Btn");
    ::unlink(f.p.path("tags.tag").c_str());  // gone before OK
    f.type("cat");
    f.click("Ok_Btn");
    QCOMPARE(f.p.dialogs.texts(), QStringList{"File not found."});
    QVERIFY(f.p.dialogs.boxes[0].errorBox);
    // The working state is back before the box shows.
    QVERIFY(mainEnabledUnderBox);
    QVERIFY(!searchShownUnderBox);
    QCOMPARE(panelUnderBox, QString("Idle"));
    QCOMPARE(f.scrLines(), QStringList{"earlier"});

    // The window opens idle again and searches once the file is back.
    WriteBytes(f.p.path("tags.tag"), "cat\r\n");
    f.p.click("Srch_Btn");
    QCOMPARE(f.look(), kIdleLook);
    f.click("Ok_Btn");
    QCOMPARE(f.p.dialogs.texts().last(), QString("2 Taglines Found, Out Of 1"));
}

// A disk that fails its reads (the shim of tests/support/eio_preload.cpp):
// the case runs in a process of its own with every read of a tags.tag
// failing from its start, so nothing here changes the environment.
void SearchWindowTest::readErrorShowsItsText() {
    if (qgetenv("QUIPMILL_TEST_EIO_NAME") != "/tags.tag") {
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        RunAloneInAProcessOfItsOwn(
            {"LD_PRELOAD=" EIO_PRELOAD, "QUIPMILL_TEST_EIO_NAME=/tags.tag",
             "ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0"});
        return;
    }
    SearchFixture f("cat\r\n");
    f.p.scr()->setPlainText("earlier\n");
    f.searchFor("cat");
    QCOMPARE(f.p.dialogs.texts(), QStringList{"Disk read error."});
    QVERIFY(f.p.dialogs.boxes[0].errorBox);
    QCOMPARE(f.scrLines(), QStringList{"earlier"});
    QVERIFY(!f.search->isVisible());
    QVERIFY(f.p.main->takesInput());
    QCOMPARE(f.p.main->panelText(1), QString("Idle"));
}

void SearchWindowTest::closeByFrame() {
    SearchFixture f("cat\r\ndog\r\ncat\r\n", true);
    // Idle: as Cancel.
    f.p.click("Srch_Btn");
    f.search->close();
    QVERIFY(!f.search->isVisible());
    QVERIFY(f.p.main->takesInput());
    QVERIFY(f.p.dialogs.boxes.empty());

    // During a search: the window goes, the search runs to its end.
    bool shownAfterClose = true;
    bool mainEnabledAfterClose = true;
    f.hook->afterLine = [&](int lines) {
        if (lines == 1) {
            f.search->close();
            shownAfterClose = f.search->isVisible();
            mainEnabledAfterClose = f.p.main->takesInput();
        }
    };
    f.searchFor("cat");
    QVERIFY(!shownAfterClose);
    QVERIFY(!mainEnabledAfterClose);
    QCOMPARE(f.p.dialogs.texts(), QStringList{"2 Taglines Found, Out Of 3"});
    QVERIFY(f.p.main->takesInput());
    QCOMPARE(f.p.main->panelText(1), QString("Idle"));
}

void SearchWindowTest::keys() {
    SearchFixture f("cat\r\ndog\r\ncat\r\n", true);
    // Esc in the busy look does nothing: Cancel is not shown.
    QStringList lookAfterEsc;
    f.hook->afterLine = [&](int lines) {
        if (lines == 1) {
            QTest::keyClick(f.search.get(), Qt::Key_Escape);
            lookAfterEsc = f.look();
        }
    };
    f.p.click("Srch_Btn");
    f.type("cat");
    QTest::keyClick(f.control("Srch_Edt"), Qt::Key_Return);  // Enter: OK
    QCOMPARE(lookAfterEsc, kBusyLook);
    QCOMPARE(f.p.dialogs.texts(), QStringList{"2 Taglines Found, Out Of 3"});

    // Esc in the idle look: Cancel.
    f.hook->afterLine = nullptr;
    f.p.click("Srch_Btn");
    QTest::keyClick(f.control("Srch_Edt"), Qt::Key_Escape);
    QVERIFY(!f.search->isVisible());
    QVERIFY(f.p.main->takesInput());
    QCOMPARE(f.p.dialogs.boxes.size(), size_t(1));
}

// The window opens with the focus in the text box, every time, its text
// selected: typing at once and Enter search for what was typed.
void SearchWindowTest::typingAtOnceSearchesTheTypedText() {
    SearchFixture f("a cat\r\na dog\r\n");
    int found = 0;
    for (const char* text : {"cat", "dog"}) {
        f.p.click("Srch_Btn");
        QWidget* focus = f.search->focusWidget();
        QCOMPARE(focus, f.control("Srch_Edt"));
        QTest::keyClicks(focus, text);
        QTest::keyClick(focus, Qt::Key_Return);
        // The message counts the lines already in the results window too.
        QCOMPARE(f.p.dialogs.texts().back(), QString("%1 Taglines Found, Out Of 2").arg(++found));
        QCOMPARE(f.scrLines().back(), QString("a ") + text);
    }
}

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
