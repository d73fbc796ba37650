// The table of error texts.
#include "net/QZError.h"

#include <unordered_map>

// Maps a transport error's code to a Chinese text and wraps it in a new error with a fixed domain
// and code. returnErrorWithError() gets its description from textForCode(). The table is built on
// the first lookup and only read afterwards.
QString QZError::textForCode(int code) {
    static const std::unordered_map<int, const char*> texts = {
        {-1, "未知错误"},
        {-999, "无效的URL地址"},
        {-1000, "无效的URL地址"},
        {-1001, "网络不给力，请稍后再试"},
        {-1002, "不支持的URL地址"},
        {-1003, "找不到服务器"},
        {-1004, "连接不上服务器"},
        {-1005, "网络连接异常"},
        {-1006, "DNS查询失败"},
        {-1007, "HTTP请求重定向"},
        {-1008, "资源不可用"},
        {-1009, "无网络连接"},
        {-1010, "重定向到不存在的位置"},
        {-1011, "服务器响应异常"},
        {-1012, "用户取消授权"},
        {-1013, "需要用户授权"},
        {-1014, "零字节资源"},
        {-1015, "无法解码原始数据"},
        {-1016, "无法解码内容数据"},
        {-1017, "无法解析响应"},
        {-1018, "国际漫游关闭"},
        {-1019, "被叫激活"},
        {-1020, "数据不被允许"},
        {-1021, "请求体"},
        {-1100, "文件不存在"},
        {-1101, "文件是个目录"},
        {-1102, "无读取文件权限"},
        {-1103, "请求数据长度超出最大限度"},
        {-1200, "安全连接失败"},
        {-1201, "服务器证书失效"},
        {-1202, "不被信任的服务器证书"},
        {-1203, "未知Root的服务器证书"},
        {-1204, "服务器证书未生效"},
        {-1205, "客户端证书被拒"},
        {-1206, "需要客户端证书"},
        {-2000, "无法从网络获取"},
        {-3000, "无法创建文件"},
        {-3001, "无法打开文件"},
        {-3002, "无法关闭文件"},
        {-3003, "无法写入文件"},
        {-3004, "无法删除文件"},
        {-3005, "无法移动文件"},
        {-3006, "下载解码数据失败"},
        {-3007, "下载解码数据失败"},
    };
    // The table is const, so a lookup cannot add an entry; an unknown code such as 5 gives a null
    // string.
    const auto it = texts.find(code);
    return it == texts.end() ? QString() : QString::fromUtf8(it->second);
}

kit::HttpError QZError::returnErrorWithError(const kit::HttpError& error) {
    // Starting from a copy keeps the fields that are not overwritten below.
    kit::HttpError out = error;
    out.domain = QStringLiteral("NSCocoaErrorDomain");
    out.code = 4;
    // Read from the argument, because the copy's code has already been replaced by 4.
    out.underlyingCode = error.code;
    out.localizedDescription = textForCode(error.code);
    return out;
}
