/*
 * Enforces character and UTF-8 byte limits on a line edit through a validator that refuses any
 * edit going over them, and turns a refusal into a message naming the field. LimitLength installs
 * the validator once and hooks inputRejected; RefusalFor builds the message from the validator's
 * limits and the caption that FieldCaption finds in the parent's form layout. LengthRefusal runs
 * the same check on the current text.
 */
#include "core/controls/LengthLimit.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

#include "core/controls/Prompt.h"

namespace {

class CLengthValidator : public QValidator {
public:
    CLengthValidator(int maxChars, int maxBytes, QObject* parent)
        : QValidator(parent), m_nChars(maxChars), m_nBytes(maxBytes) {}
    void SetLimits(int maxChars, int maxBytes) {
        m_nChars = maxChars;
        m_nBytes = maxBytes;
    }
    int MaxChars() const { return m_nChars; }
    int MaxBytes() const { return m_nBytes; }
    // A limit of 0 or less means no limit on that measure; bytes count the UTF-8 form, so é counts
    // as 2.
    bool TooManyChars(const QString& s) const { return m_nChars > 0 && s.size() > m_nChars; }
    bool TooManyBytes(const QString& s) const { return m_nBytes > 0 && s.toUtf8().size() > m_nBytes; }
    State validate(QString& input, int& /*pos*/) const override {
        // Invalid makes QLineEdit reject the whole edit and emit inputRejected; this validator
        // trims nothing to fit.
        return TooManyChars(input) || TooManyBytes(input) ? Invalid : Acceptable;
    }

private:
    int m_nChars;
    int m_nBytes;
};

const CLengthValidator* LimitOf(const QLineEdit* edit) {
    return dynamic_cast<const CLengthValidator*>(edit->validator());
}

QString Named(const QLineEdit* edit) {
    const QString caption = FieldCaption(edit);
    return caption.isEmpty() ? PromptText(900246, "This field") : caption;
}

// Characters are checked before bytes, so a message names one limit. Example: limit 10 and 12
// characters give a message with 10 and 12.
QString RefusalFor(const QLineEdit* edit, const QString& text) {
    const CLengthValidator* v = LimitOf(edit);
    if (v == nullptr) {
        return QString();
    }
    if (v->TooManyChars(text)) {
        return PromptText(900240,
                          "%1 holds at most %2 characters; with this entry it would have %3. The entry "
                          "was not taken.")
            .arg(Named(edit))
            .arg(v->MaxChars())
            .arg(text.size());
    }
    if (v->TooManyBytes(text)) {
        return PromptText(900241,
                          "%1 holds at most %2 bytes (letters beyond A to Z take two or more); with this "
                          "entry it would have %3. The entry was not taken.")
            .arg(Named(edit))
            .arg(v->MaxBytes())
            .arg(text.toUtf8().size());
    }
    return QString();
}

}  // namespace

void LimitLength(QLineEdit* edit, int maxChars, int maxBytes) {
    // A second call only changes the limits, so the field never gets a second validator or a
    // second inputRejected handler.
    if (auto* v = const_cast<CLengthValidator*>(LimitOf(edit))) {
        v->SetLimits(maxChars, maxBytes);
        return;
    }
    // 32767 lifts any smaller maxLength, so the validator decides instead of QLineEdit cutting the
    // text.
    edit->setMaxLength(32767);
    edit->setValidator(new CLengthValidator(maxChars, maxBytes, edit));
    // Qt reports the refusal while the over-long text is still in the field and takes it back
    // afterwards: the message waits for that. A text the program set stays (it is not the
    // user's entry) and is refused when stored.
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        // Read when the signal fires, so the message's counts are those of the refused text.
        const QString refused = edit->text();
        const QString message = RefusalFor(edit, refused);
        if (message.isEmpty()) {
            return;
        }
        QMetaObject::invokeMethod(
            edit,
            [edit, refused, message] {
                if (edit->text() != refused) {
                    ShowPrompt(edit, message);
                }
            },
            Qt::QueuedConnection);
    });
}

QString LengthRefusal(const QLineEdit* edit) {
    return RefusalFor(edit, edit->text());
}

QString FieldCaption(const QLineEdit* edit) {
    const QWidget* parent = edit->parentWidget();
    // Only the layout set directly on the parent widget is checked; it must be a QFormLayout with
    // a QLabel for this field, otherwise the result is "".
    const auto* form = parent != nullptr ? qobject_cast<const QFormLayout*>(parent->layout()) : nullptr;
    const auto* label = form != nullptr
                            ? qobject_cast<const QLabel*>(form->labelForField(const_cast<QLineEdit*>(edit)))
                            : nullptr;
    if (label == nullptr) {
        return QString();
    }
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    // Trailing colons (the full-width one too), asterisks and spaces are stripped in any order:
    // "&Name *:" becomes "Name".
    while (!text.isEmpty() && (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('*')) ||
                               text.endsWith(QChar(0xff1a)) || text.endsWith(QLatin1Char(' ')))) {
        text.chop(1);
    }
    return text;
}
