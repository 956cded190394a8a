#include "migrate/Planner.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace vantrix::migrate::plan {

std::string NamesKey(const std::vector<std::string>& names) {
  std::string key;
  for (const std::string& n : names) key += Folded(n) + '\x1f';
  return key;
}

namespace {

// The widening changes of type code that keep every value.
bool Widens(int from, int to) {
  static const std::set<std::pair<int, int>> kWider = {
      {1, 2},  {1, 3},  {1, 19}, {1, 13}, {2, 3},  {2, 19}, {2, 13}, {3, 19}, {3, 13},
      {19, 13}, {6, 7}, {4, 5},  {4, 15}, {5, 15}, {12, 1}, {12, 2}, {12, 3}, {12, 19},
      {1, 5},  {2, 5},  {3, 5},  {19, 5}, {13, 5}, {6, 5},  {7, 5},  {8, 5},  {9, 5},
      {10, 5}, {8, 10}};
  return kWider.contains({from, to});
}

// What a type holds without a declared length: MySQL's text and blob
// sizes in bytes, integers' sizes in bytes. Empty when it says nothing.
std::optional<long long> Capacity(const std::string& base) {
  static const std::map<std::string, long long> kSizes = {
      {"tinytext", 255},          {"text", 65535},       {"mediumtext", 16777215},
      {"longtext", 4294967295LL}, {"tinyblob", 255},     {"blob", 65535},
      {"mediumblob", 16777215},   {"longblob", 4294967295LL}};
  const auto it = kSizes.find(base);
  if (it == kSizes.end()) return std::nullopt;
  return it->second;
}
std::optional<int> IntegerBytes(const std::string& base) {
  static const std::map<std::string, int> kBytes = {
      {"tinyint", 1}, {"smallint", 2}, {"int2", 2}, {"mediumint", 3}, {"int", 4},
      {"integer", 4}, {"int4", 4},     {"bigint", 8}, {"int8", 8},   {"serial", 4},
      {"bigserial", 8}, {"smallserial", 2}};
  const auto it = kBytes.find(base);
  if (it == kBytes.end()) return std::nullopt;
  return it->second;
}
// An enumeration's values, from "'a','b'".
std::vector<std::string> Values(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' && quoted && i + 1 < text.size() && text[i + 1] == '\'') {
      current += c;
      ++i;
    } else if (c == '\'') {
      if (quoted) out.push_back(current);
      quoted = !quoted;
      current.clear();
    } else if (quoted) {
      current += c;
    }
  }
  return out;
}

// Whether every character of `from` has one in `to`.
bool Holds(const std::string& to, const std::string& from) {
  const auto lower = [](std::string s) { return db::AsciiLower(s); };
  const std::string t = lower(to);
  const std::string f = lower(from);
  if (t.empty() || f.empty() || t == f || f == "ascii" || f == "binary") return true;
  if (t == "utf8mb4" || t == "utf16" || t == "utf32" || t == "utf16le") return true;
  if ((t == "utf8mb3" || t == "utf8" || t == "ucs2") &&
      (f == "latin1" || f == "latin2" || f == "cp1250" || f == "cp1251" || f == "cp1252" ||
       f == "utf8" || f == "utf8mb3" || f == "ucs2" || f == "greek" || f == "hebrew")) {
    return true;
  }
  return false;
}

}  // namespace

std::string Narrowing(const db::Column& before, const db::Column& after) {
  const db::TypeDetails a = db::ParseTypeDetails(before.declaredType, before.enumValues);
  const db::TypeDetails b = db::ParseTypeDetails(after.declaredType, after.enumValues);
  const std::string change =
      before.name + " changes from " + before.declaredType + " to " + after.declaredType;
  // A character set that cannot hold every character of the old one
  // turns those into '?'.
  if (!Holds(after.charset, before.charset)) {
    return change + ", in the character set " + after.charset + ", which cannot hold every " +
           "character of " + before.charset;
  }
  // A value out of the new type's list is lost; text to an enumeration too.
  if (!b.values.empty() && a.values.empty()) return change + ", whose values are others";
  // A date outside 1970-2038 does not fit a timestamp.
  if (a.base == "datetime" && b.base == "timestamp") return change + ", which has another range";
  const auto capacity = [](const db::TypeDetails& t) -> std::optional<long long> {
    if (t.length) return t.length;
    if (!t.values.empty()) {
      // An enumeration needs its longest value.
      long long longest = 0;
      for (const std::string& v : Values(t.values)) {
        longest = std::max(longest, static_cast<long long>(v.size()));
      }
      return longest;
    }
    return Capacity(t.base);
  };
  const std::optional<long long> had = capacity(a);
  const std::optional<long long> holds = capacity(b);
  if (holds && had && *holds < *had) return change + ", which is shorter";
  const std::optional<int> bytesA = IntegerBytes(a.base);
  const std::optional<int> bytesB = IntegerBytes(b.base);
  if (bytesA && bytesB && *bytesB < *bytesA) return change + ", which has a smaller range";
  if (before.typeCode != after.typeCode) {
    if (!Widens(before.typeCode, after.typeCode)) return change + ", which may not hold its values";
    // Text widened to a text with a length must still be long enough.
    if (b.length && (!had || *had > *b.length)) return change + ", which is shorter";
    return {};
  }
  if (b.length && (!had || *had > *b.length)) return change + ", which is shorter";
  if (a.precision && b.precision) {
    const long long wholeA = *a.precision - a.scale.value_or(0);
    const long long wholeB = *b.precision - b.scale.value_or(0);
    if (wholeB < wholeA || b.scale.value_or(0) < a.scale.value_or(0)) {
      return change + ", which has less precision or scale";
    }
  } else if (b.precision && !a.precision && (after.typeCode == 13)) {
    return change + ", which has less precision or scale";
  }
  if (a.isUnsigned != b.isUnsigned) return change + ", which has another range";
  // An enumeration keeps every value only if the new list has them all.
  if (!a.values.empty() && !b.values.empty()) {
    const std::vector<std::string> old = Values(a.values);
    const std::vector<std::string> has = Values(b.values);
    for (const std::string& v : old) {
      if (std::find(has.begin(), has.end(), v) == has.end()) {
        return change + ", whose values are others";
      }
    }
  }
  return {};
}

}  // namespace vantrix::migrate::plan
