// The floor of the start-up benchmark: a minimal Qt program that opens one 375 × 812 window and
// reports its first paint, then quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class FloorWindow : public QWidget {
public:
    explicit FloorWindow(QElapsedTimer started) : m_started(started) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        if (m_seen)
            return;
        m_seen = true;
        QTimer::singleShot(0, [this] {
            std::printf("first frame after %lld ms in the process\n",
                        static_cast<long long>(m_started.elapsed()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    QElapsedTimer m_started;
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    QApplication app(argc, argv);
    FloorWindow window(started);
    window.resize(375, 812);
    window.show();
    return app.exec();
}
