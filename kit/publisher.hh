#pragma once

// The publisher named on the lister's intro screen and in the letter. The
// firm and its address are made up.
namespace publisher {
constexpr const char* Name = "Quorvel Softworks";
constexpr const char* PostBox = "P.O. Box 1982";
constexpr const char* City = "Nowhere Falls, ZZ 00000";
constexpr const char* VersionLine = "Version 1.0   (C) Copyright 1982 Quorvel Softworks";
}  // namespace publisher
