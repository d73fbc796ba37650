// Builds 500 comments (row heights included) from reply items whose texts run from one to five
// lines, and, in the same run, measures the same texts with QFontMetricsF in the same font at the
// same width: the floor of any measuring. Reports the median of each and their ratio. Goal: the
// comments at most 1.3 times the plain measuring, and under 50 ms.
//
// Usage: velmora_bench_comment_model [rounds]   (QT_QPA_PLATFORM=offscreen is set when unset)
#include "kit/ui/Fonts.h"
#include "player/CommentModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kWidth = 375;
constexpr int kComments = 500;

// Comment texts of one to five lines at the row's width, each one different.
std::vector<QJsonObject> replyItems() {
    const QString phrase = QStringLiteral("这一集的节奏很好，演员的表演也自然，OK 期待下一集！");
    std::vector<QJsonObject> items;
    for (int i = 0; i < kComments; ++i) {
        const int lines = 1 + i % 5;
        QString text = QStringLiteral("#%1 ").arg(i);
        while (text.size() < lines * 18 - 4)
            text += phrase.mid((i + text.size()) % phrase.size(), 7);
        items.push_back(QJsonObject{{"vod_comment", text},
                                    {"add_time", "2026-12-01 20:15"},
                                    {"is_vip", i % 3 == 0 ? 2 : 1},
                                    {"username", QStringLiteral("用户%1").arg(i)},
                                    {"user_id", 1000 + i},
                                    {"pic", ""}});
    }
    return items;
}

double buildComments(const std::vector<QJsonObject>& items, double* sum) {
    QElapsedTimer timer;
    timer.start();
    std::vector<CommentModelPtr> comments;
    comments.reserve(items.size());
    for (const QJsonObject& item : items)
        comments.push_back(CommentModel::initWithDataDic(item));
    const double ms = timer.nsecsElapsed() / 1e6;
    for (const auto& c : comments)
        *sum += c->textHeight;
    return ms;
}

double measurePlain(const std::vector<QString>& texts, double* sum) {
    QElapsedTimer timer;
    timer.start();
    const QFontMetricsF metrics(kit::ui::Fonts::system(CommentModel::kFontSize));
    std::vector<double> heights;
    heights.reserve(texts.size());
    for (const QString& text : texts)
        heights.push_back(
            std::ceil(metrics
                          .boundingRect(QRectF(0, 0, kWidth - CommentModel::kTextInset, 1e6),
                                        Qt::TextWordWrap, text)
                          .height()));
    const double ms = timer.nsecsElapsed() / 1e6;
    for (double h : heights)
        *sum += h + CommentModel::kRowExtra;
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const auto items = replyItems();
    std::vector<QString> texts;
    for (const QJsonObject& item : items)
        texts.push_back(item.value("vod_comment").toString());
    // Warm the font caches once for both.
    double modelSum = 0, plainSum = 0;
    buildComments(items, &modelSum);
    measurePlain(texts, &plainSum);
    std::vector<double> model, plain;
    for (int i = 0; i < rounds; ++i) {
        modelSum = plainSum = 0;
        model.push_back(buildComments(items, &modelSum));
        plain.push_back(measurePlain(texts, &plainSum));
    }
    const double m = median(model), p = median(plain);
    std::printf("500 comments built (one to five lines): median %.2f ms\n", m);
    std::printf("the same texts measured with QFontMetricsF: median %.2f ms\n", p);
    std::printf("row heights: comments %.0f, plain measuring %.0f (sums of 500)\n", modelSum,
                plainSum);
    std::printf("ratio %.2f (goal at most 1.3), comments %s 50 ms\n", m / p,
                m < 50 ? "under" : "over");
    return 0;
}
