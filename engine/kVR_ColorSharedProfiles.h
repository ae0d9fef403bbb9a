#ifndef KVR_COLORSHAREDPROFILES_H
#define KVR_COLORSHAREDPROFILES_H

#include <QString>

#include <cstddef>
#include <memory>

class kVR_ColorProfileIF;

// Profiles parsed once and shared. Every view, densitometer and fixed
// measuring point of a session asks for the same few profiles (the recipe's
// image, working and output profiles and the defaults): a profile asked for
// here is parsed on first use, and every later request for the same version
// of the same file gets the same object as long as anyone holds it.
//
// A profile is known by its path and by the content of its file as
// kVR_ColorProfileCache.h reads it (that cache knows a file by device, inode,
// size and times): a file rewritten since it was parsed is parsed again, and
// the old object stays valid with its holders. A shared ICC profile keeps
// the bytes it was parsed from: its description, data(), copies, the colour
// matches keyed by it and the profiles embedded from it are all that one
// version, whatever happens to the file later. Built-in profiles (paths with
// the built-in prefix) are known by their path alone.
//
// A shared profile is never changed: holders use its const functions only,
// which may run in any number of threads at once. Whoever needs a profile to
// change (tags, a camera's temperature) or hands one to code that keeps it
// takes a copy (kVR_Color_copyProfile); colour matches copy their profiles
// anyway.

// The shared profile of the file at path, opened as kVR_Color_profileFromFile
// opens it (same refusals); null where that gives null. Any thread may call.
std::shared_ptr<const kVR_ColorProfileIF> kVR_Color_sharedProfileFromFile(const QString &path);

// The shared built-in XYZ profile (the XYZ hub of colour matches).
std::shared_ptr<const kVR_ColorProfileIF> kVR_Color_sharedXyzProfile();

// Profiles no longer held by anyone stay this many, the least recently asked
// for going first, so that a profile dropped and asked for again at once (a
// recipe set anew) is not parsed again.
constexpr std::size_t kVR_Color_sharedProfileSpares = 16;

// Forgets every profile (profiles in use stay valid with their holders).
void kVR_Color_clearSharedProfiles();

// How many profiles this cache has parsed since the process started, and how
// many it holds now, in use or spare (for inspection).
std::size_t kVR_Color_sharedProfilesParsed();
std::size_t kVR_Color_sharedProfilesKnown();

#endif
