#include "windows/about_window.h"

#include "core/texts.h"
#include "ui_about_window.h"
#include "windows/window_util.h"

namespace quip {
namespace {

constexpr int kPhysMemRight = 265;  // the memory value grows to the left of it

void SetFont(QWidget* widget, const QString& face, int pixels) {
    QFont font = widget->font();
    font.setFamilies(FacesFor(face));
    font.setPixelSize(pixels);
    widget->setFont(font);
}

}  // namespace

TAbout_Frm::TAbout_Frm(ToolWindowHost& host, QWidget* parent)
    : FormDialog(parent),
      m_ui(std::make_unique<Ui::TAbout_Frm>()),
      m_host(host),
      m_facts(ReadPlatformFacts()),
      m_thousandsSeparator(UserThousandsSeparator()) {
    m_ui->setupUi(this);
    SetUpWindow(this, {});
    m_ui->Image1->setPixmap(ProgramIcon().pixmap(32, 32));
    SetFont(m_ui->Banner_Lbl, "Forte", 48);
    SetFont(m_ui->Label1, "Arial", 15);
    for (QLabel* label :
         {m_ui->Banner_Lbl, m_ui->Label1, m_ui->Label2, m_ui->Label4, m_ui->OS, m_ui->Label3}) {
        label->adjustSize();
    }
    connect(m_ui->OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

TAbout_Frm::~TAbout_Frm() = default;

void TAbout_Frm::FormShow() {
    FillAboutInfo();
    m_ui->OKButton->setFocus();
}

void TAbout_Frm::FillAboutInfo() {
    m_ui->Label1->setText(QString::fromStdString(VersionText()));
    m_ui->Label1->adjustSize();
    ShowOsVersion();
    // Asked anew at every showing.
    const std::string memory = KilobytesText(TotalPhysicalMemory(), m_thousandsSeparator);
    QLabel* value = m_ui->PhysMem;
    value->setText(QString::fromStdString(memory));
    value->adjustSize();
    value->move(kPhysMemRight - value->width(), value->y());
}

void TAbout_Frm::ShowOsVersion() {
    m_ui->OS->setText(QString::fromStdString(quip::ShowOsVersion(m_facts)));
    m_ui->OS->adjustSize();
}

void TAbout_Frm::OKButtonClick() {
    m_host.setMainEnabled(true);
    hide();
}

void TAbout_Frm::reject() {
    OKButtonClick();
}

}  // namespace quip
