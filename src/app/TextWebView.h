// TextWebView: the web view used where no browser engine exists. It fetches the page with the
// HTTP client (GET, http and https only), keeps a page history and shows the page's title and
// its text without markup. It runs no scripts, so pages send it no script messages.
#pragma once

#include "kit/ui/WebView.h"

#include <QStringList>

#include <vector>

namespace kit::ui {
class Label;
} // namespace kit::ui

class TextWebView : public kit::ui::WebView {
public:
    TextWebView();

    void loadRequest(const QUrl& url) override;
    bool canGoBack() const override { return m_history.size() > 1; }
    void goBack() override;
    QString title() const override { return m_title; }
    QUrl url() const override { return m_history.empty() ? QUrl() : m_history.back(); }
    QString text() const;

    // The title and text of an HTML document (entities of the common kinds decoded).
    static QString titleOf(const QString& html);
    static QString textOf(const QString& html);

protected:
    void layoutSubviews() override;

private:
    void fetch(const QUrl& url);

    std::vector<QUrl> m_history;
    QString m_title;
    std::shared_ptr<kit::ui::Label> m_textLabel;
    std::uint64_t m_generation = 0;
};
