#pragma once
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace onvif {

// Copies src into a fixed field, cut at a UTF-8 character boundary and always terminated.
void CopyField(char* dst, size_t size, std::string_view src);

// Text safe to place inside an XML element or attribute.
std::string XmlEscape(std::string_view text);

// Element name without its namespace prefix.
std::string_view LocalName(const pugi::xml_node& node);

// First direct child with the local name; empty node when there is none.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName);

// First descendant (depth first) with the local name.
pugi::xml_node Find(const pugi::xml_node& node, std::string_view localName);

// Follows a path of local names below node ("Configuration/Resolution/Width").
pugi::xml_node Path(const pugi::xml_node& node, std::string_view path);

// True when url parses and its scheme is one of the comma-separated allowed ones.
bool HasScheme(const std::string& url, std::string_view allowed);

}  // namespace onvif

namespace onvif {

// Locale-independent number text: the GUI sets the user's locale, XML needs a decimal point.
std::string FormatFloat(float value);
// Parses the node's text as a decimal number; false when it is not one.
bool ParseFloat(const pugi::xml_node& node, float& value);

}  // namespace onvif
