// The text-only web view: fetch, history, title and text.
#include "app/TextWebView.h"

#include "kit/net/HttpClient.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

using namespace kit::ui;

// Stands in for a browser by downloading a page and showing its plain text in a label. loadRequest
// and goBack change m_history and then call fetch, which tells the delegate of the start and later
// of the finish or failure. The last history entry counts as the current address at once, while
// title and text stay those of the earlier page until the reply arrives.
TextWebView::TextWebView() {
    m_textLabel = View::make<Label>();
    m_textLabel->setNumberOfLines(0);
    m_textLabel->setFont(Fonts::system(14));
    m_textLabel->setTextColor(QColor(0x33, 0x33, 0x33));
    addSubview(m_textLabel);
}

void TextWebView::layoutSubviews() {
    View::layoutSubviews();
    m_textLabel->setFrame(bounds().adjusted(15, 100, -15, -20));
}

QString TextWebView::text() const { return m_textLabel->text(); }

void TextWebView::loadRequest(const QUrl& url) {
    if (!isWebUrl(url)) {
        if (auto d = delegateRef())
            d->didFailProvisionalNavigation(QStringLiteral("不支持的网址"));
        return;
    }
    m_history.push_back(url);
    fetch(url);
}

void TextWebView::goBack() {
    if (!canGoBack())
        return;
    // With A and B in the history, B is dropped and A is downloaded again; going through fetch
    // rather than loadRequest keeps A from being pushed twice.
    m_history.pop_back();
    fetch(m_history.back());
}

void TextWebView::fetch(const QUrl& url) {
    // Both callbacks drop their reply unless this number is still the current one. If fetch 2
    // starts while fetch 1 is pending, the late reply to 1 finds m_generation at 2 and changes
    // nothing.
    const std::uint64_t generation = ++m_generation;
    if (auto d = delegateRef())
        d->didStartProvisionalNavigation();
    kit::HttpOptions options;
    options.parseJson = false;
    options.timeoutMs = 30'000;
    // A weak pointer, so a pending request does not keep the view alive. It is empty unless a
    // shared_ptr already owns the view, so fetch cannot work from the constructor.
    std::weak_ptr<View> weak = weak_from_this();
    kit::HttpClient::shared().get(
        url, options,
        [weak, generation](const kit::HttpResponse& response) {
            auto self = std::static_pointer_cast<TextWebView>(weak.lock());
            if (!self || generation != self->m_generation)
                return;
            const QString html = QString::fromUtf8(response.body);
            self->m_title = titleOf(html);
            self->m_textLabel->setText(textOf(html));
            if (auto d = self->delegateRef())
                d->didFinishNavigation();
        },
        [weak, generation](const kit::HttpError& error) {
            auto self = std::static_pointer_cast<TextWebView>(weak.lock());
            if (!self || generation != self->m_generation)
                return;
            if (auto d = self->delegateRef())
                d->didFailProvisionalNavigation(error.localizedDescription);
        });
}

QString TextWebView::titleOf(const QString& html) {
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(html);
    if (!match.hasMatch())
        return {};
    return QTextDocumentFragment::fromHtml(match.captured(1)).toPlainText().simplified();
}

QString TextWebView::textOf(const QString& html) {
    QString body = html;
    static const QRegularExpression dropped(
        QStringLiteral("<(script|style|head)[^>]*>.*?</\\1>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The \1 ties the closing tag to the opening one, so a style element inside the head does not
    // end the match early.
    body.remove(dropped);
    return QTextDocumentFragment::fromHtml(body).toPlainText().trimmed();
}

