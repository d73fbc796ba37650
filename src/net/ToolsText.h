// The text and JSON conversions of the application's Tools helpers that the API client needs,
// plus the other pure text helpers of the same family. Tools (util) forwards to these.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

class ToolsText {
public:
    // The request payload text: the object (a dictionary or an array) as JSON without layout
    // whitespace. Blanks and line breaks inside string values are kept as typed. Nothing when
    // the value is not a dictionary or an array.
    static std::optional<QByteArray> convertToJsonData(const QJsonValue& object);
    // Pretty-printed JSON in the platform's layout (two-space indent, " : "); "转化失败" when the
    // value cannot be written (not a dictionary or an array).
    static QString transformationToString(const QJsonValue& object);
    // A dictionary or an array read from the text; undefined for no text or invalid JSON.
    static QJsonValue dictionaryWithJsonString(const std::optional<QString>& text);
    // A deep copy through JSON; undefined for undefined.
    static QJsonValue DataTOjsonString(const QJsonValue& object);

    // Turns each "\u" followed by four hexadecimal digits into its character and each literal
    // "\r\n" (backslash r backslash n) into a line break; every other backslash stays as typed.
    // Always gives a text (callers written for a decoder that could fail keep their fallback).
    static std::optional<QString> unEncodeing(const QString& text);
    static std::optional<QString> replaceUnicode(const QString& text) { return unEncodeing(text); }
    static QString encodeing(const QString& text);
    static QString utf8ToUnicode(const QString& text);
    static QString convertStringToHexStr(const QString& text);
    static QString getHexByDecimal(std::uint64_t value);
    static QString percentEscapesUsingEncodingWithString(const QString& text);

    static QString getNumberFromStr(const QString& text);
    static QString getFileName(const QString& path);
    static bool validateEmail(const QString& text);
    static bool stringContainsEmoji(const QString& text);
    static QString filterEmoji(const QString& text);

    // "wsSecret=<md5 of signing text + seconds>&wsTime=<seconds>" on the current clock.
    static QString getNowSecret();
};
