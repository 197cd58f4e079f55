// File identifiers as readers see and sort them: a ";version" suffix is not part of the name,
// case is ignored when names are compared, and the records of a directory follow ISO 9660
// order (name, then extension, each padded with spaces, then version descending).
#pragma once

#include <string>
#include <string_view>

// The identifier without its ";version" suffix, and without the '.' that ends a name that has
// no extension ("README.;1" -> "README").
std::string_view IsoPlainName(std::string_view a_id);

// Whether two identifiers name the same file: their plain names agree, ASCII case ignored.
bool IsoSameName(std::string_view a_a, std::string_view a_b);
// The same with the second name's plain name given (IsoPlainName), for one name looked up
// among many.
bool IsoHasPlainName(std::string_view a_id, std::string_view a_plain);

// Whether the identifier carries a ";version" suffix.
bool IsoHasVersion(std::string_view a_id);

// The identifier a new file gets among files that carry versions: ";1" after the name, with
// the '.' of an empty extension ("README" -> "README.;1", "EBOOT.BIN" -> "EBOOT.BIN;1").
std::string IsoVersionedName(std::string_view a_name);

// ISO 9660 order of two identifiers of one directory: true when a_a comes before a_b.
bool IsoIdentifierBefore(std::string_view a_a, std::string_view a_b);
