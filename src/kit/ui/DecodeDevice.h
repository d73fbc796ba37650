// DecodeDevice: the encoded bytes of one decode, read by Qt's image readers, that stop giving
// bytes once decodes are called off (the program is ending): the readers of JPEG, PNG and GIF
// ask for their input a few kilobytes at a time and give up at the next ask, so a running decode
// ends soon after instead of holding the program's end.
#pragma once

#include <QByteArray>
#include <QIODevice>

namespace kit::ui {

class DecodeDevice final : public QIODevice {
public:
    explicit DecodeDevice(const QByteArray& data);
    // Whether decodes are called off; once true, stays true for the process.
    static bool stopped();
    // Calls off every decode, running or to come (from any thread).
    static void stopAll();

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
};

} // namespace kit::ui
