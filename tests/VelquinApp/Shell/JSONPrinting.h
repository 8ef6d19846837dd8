/*
 * Gives gtest readable output for Qt JSON values, with the object and array overloads passing
 * through the one for QJsonValue.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <ostream>

// gtest prints Qt's JSON values as JSON text when an expectation about them fails.
inline void PrintTo(const QJsonValue &value, std::ostream *out)
{
    // QJsonDocument holds only an object or an array at its top, so other values are wrapped in a
    // one-element array: the number 5 prints as [5].
    const QJsonDocument document = value.isObject()  ? QJsonDocument(value.toObject())
                                   : value.isArray() ? QJsonDocument(value.toArray())
                                                     : QJsonDocument(QJsonArray{value});
    *out << document.toJson(QJsonDocument::Compact).toStdString();
}
// The explicit QJsonValue picks the overload above; passing object itself would call this function
// again without end.
inline void PrintTo(const QJsonObject &object, std::ostream *out) { PrintTo(QJsonValue(object), out); }
inline void PrintTo(const QJsonArray &array, std::ostream *out) { PrintTo(QJsonValue(array), out); }
