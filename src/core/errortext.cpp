/*
 * Turns an errno value, or one of the program's own codes from 100000 up, into the Chinese text
 * shown to the user. Several errno values that mean the same thing to the user share one text.
 */
#include "core/errortext.h"

#include <cerrno>

QString systemErrorText(int err)
{
    switch (err) {
    case EEXIST:
    // A rename onto a folder that is not empty can report ENOTEMPTY where a file reports EEXIST,
    // so both read as "target exists".
    case ENOTEMPTY: return QStringLiteral("目标已存在");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM: return QStringLiteral("权限不足");
    case EROFS: return QStringLiteral("只读文件系统");
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EDQUOT: return QStringLiteral("超出磁盘配额");
    case EFBIG: return QStringLiteral("文件过大");
    case ENAMETOOLONG: return QStringLiteral("名称过长");
    case EINVAL:
    case EILSEQ: return QStringLiteral("名称无效");
    case EISDIR: return QStringLiteral("目标是文件夹");
    case ENOTDIR: return QStringLiteral("路径中有一段不是文件夹");
    case EXDEV: return QStringLiteral("不在同一文件系统");
    case EBUSY: return QStringLiteral("文件正在使用");
    case ETXTBSY: return QStringLiteral("程序文件正在运行");
    case ELOOP: return QStringLiteral("符号链接循环或层数过多");
    case EIO: return QStringLiteral("读写错误");
    case EMLINK: return QStringLiteral("链接数过多");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件过多");
    case ENOMEM: return QStringLiteral("内存不足");
    case EOPNOTSUPP: return QStringLiteral("文件系统不支持此操作");
    case EBADF: return QStringLiteral("文件未能打开");
    case ENXIO:
    case ENODEV: return QStringLiteral("设备不存在");
    case ESTALE: return QStringLiteral("网络文件已失效");
    case ETIMEDOUT: return QStringLiteral("操作超时");
    case EAGAIN: return QStringLiteral("资源暂时不可用");
    case EINTR: return QStringLiteral("操作被中断");
    case ErrNotRegularFile: return QStringLiteral("不是普通文件");
    case ErrPlaceTakesNoFiles: return QStringLiteral("该位置不能存放文件");
    case ErrOwnerNotKept: return QStringLiteral("不能保留原文件的所有者，且无权改写该文件");
    // Any code not listed keeps its number in a generic text: 12345 gives "系统错误（代码 12345）".
    default: return QStringLiteral("系统错误（代码 %1）").arg(err);
    }
}
