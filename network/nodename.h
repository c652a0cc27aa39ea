#pragma once

#include <QString>

// The rules a node's name follows wherever it comes from: typed, imported, stored or received.
namespace NodeName {

// The longest name kept, in characters: room for any label, and a bound on what one name costs
// every list, label, tooltip and file that carries it.
inline constexpr qsizetype MaxLength = 256;

[[nodiscard]] inline bool fits(const QString &name)
{
    return name.size() <= MaxLength;
}

// name cut to MaxLength, never between the halves of a surrogate pair.
[[nodiscard]] QString cut(const QString &name);

// The name as lists and labels show it: its bidirectional controls (embeddings, overrides,
// isolates and marks) each shown as U+FFFD, so that a name cannot turn the text around it, or
// its own letters, to read as something else. The name kept is unchanged.
[[nodiscard]] QString shown(const QString &name);

} // namespace NodeName
