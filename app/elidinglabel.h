#pragma once

#include <QLabel>

// A one-line label that cuts a text too long for its width with an ellipsis, and says the whole
// text in its tooltip. Plain text only. GUI thread.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    // Narrow enough to give way to the fields beside it.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
