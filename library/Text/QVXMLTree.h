#pragma once
// Lookups over libxml2 node trees.

#include <libxml/tree.h>

// The first node, depth first from `node` along its siblings, named exactly `name`; null for a
// null name or no match.
xmlNodePtr QVXMLFindElementNamed(xmlNodePtr node, const char *name);
// The content of the element's attribute `name` (a pointer into the tree); null when absent.
const xmlChar *QVXMLAttributeValue(xmlNodePtr element, const char *name);
