#include "VelquinApp/Onboarding/OnboardingDocumentViewer.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

// Long enough for any extension file or comparison the model keeps; every line shown whole up to
// a generous width, invisible controls written out.
constexpr text::DisplayLimits documentLimits{100000, 4000, 4};

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    result->setAutoDefault(false);
    result->setFont(OB::font(12, QFont::DemiBold));
    return result;
}

} // namespace

DocumentViewerDialog::DocumentViewerDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("documentViewer"));
    setModal(false);
    resize(720, 520);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, VadozPalette::surface());
    colours.setColor(QPalette::Base, OB::mono());
    colours.setColor(QPalette::Text, OB::text());
    colours.setColor(QPalette::WindowText, OB::text());
    colours.setColor(QPalette::Button, VadozPalette::selected());
    colours.setColor(QPalette::ButtonText, OB::text());
    colours.setColor(QPalette::Highlight, VadozPalette::hairline());
    colours.setColor(QPalette::HighlightedText, OB::text());
    setPalette(colours);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("documentViewerText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(OB::font(12, QFont::Normal, OB::Design::monospaced));
    m_text->setPalette(colours);
    column->addWidget(m_text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton *copy = button(QStringLiteral("Copy all"), QStringLiteral("documentViewerCopy"), this);
    connect(copy, &QPushButton::clicked, this, [this] {
        m_text->selectAll();
        m_text->copy();
    });
    buttons->addWidget(copy);
    QPushButton *close = button(QStringLiteral("Close"), QStringLiteral("documentViewerClose"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

void DocumentViewerDialog::show(const QString &title, const QString &text)
{
    setWindowTitle(title);
    m_text->setPlainText(QString::fromStdString(text::displayText(text.toStdString(), documentLimits)));
    QDialog::show();
    raise();
    activateWindow();
}

OnboardingDocumentViewer::OnboardingDocumentViewer(OnboardingModel &model, QWidget *host)
    : QObject(host), m_model(&model), m_host(host)
{
    connect(&model, &OnboardingModel::viewerDocumentChanged, this, &OnboardingDocumentViewer::follow);
    follow();
}

OnboardingDocumentViewer::~OnboardingDocumentViewer()
{
    // The window goes with its host: the model no longer has a document on show.
    if (m_dialog && m_dialog->isVisible() && m_model)
        m_model->closeViewer();
    delete m_dialog;
}

void OnboardingDocumentViewer::follow()
{
    if (!m_model)
        return;
    const std::optional<OnboardingModel::ViewerDocument> &document = m_model->viewerDocument();
    if (!document) {
        if (m_dialog)
            m_dialog->hide();
        return;
    }
    if (!m_dialog) {
        m_dialog = new DocumentViewerDialog(m_host ? m_host->window() : nullptr);
        connect(m_dialog, &QDialog::finished, this, [this] {
            if (m_model)
                m_model->closeViewer();
        });
    }
    m_dialog->show(QString::fromStdString(document->title), QString::fromStdString(document->text));
}

} // namespace velquin
