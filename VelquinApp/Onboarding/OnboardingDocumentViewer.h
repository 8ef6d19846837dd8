#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class QPlainTextEdit;

namespace velquin {

class OnboardingModel;

// A read-only window for a text the onboarding model asks to show (the shipped extension's source,
// a comparison): plain monospaced text that can be selected and copied, never handed to another
// program. Escape or Close closes it.
class DocumentViewerDialog : public QDialog {
    Q_OBJECT

public:
    explicit DocumentViewerDialog(QWidget *parent = nullptr);

    void show(const QString &title, const QString &text);
    QPlainTextEdit *textView() const { return m_text; }

private:
    QPlainTextEdit *m_text;
};

// Shows the model's viewer document while it has one, and tells the model when the person closed
// the window.
class OnboardingDocumentViewer : public QObject {
    Q_OBJECT

public:
    // `host`: the widget whose window the viewer belongs to; the viewer lives as long as it.
    OnboardingDocumentViewer(OnboardingModel &model, QWidget *host);
    ~OnboardingDocumentViewer() override;

    // The window, once the model asked for one.
    DocumentViewerDialog *dialog() const { return m_dialog; }

private:
    void follow();

    QPointer<OnboardingModel> m_model;
    QPointer<QWidget> m_host;
    QPointer<DocumentViewerDialog> m_dialog;
};

} // namespace velquin
