#include "Text/QVXMLTree.h"

#include <cstring>

xmlNodePtr QVXMLFindElementNamed(xmlNodePtr node, const char *name) {
  if (!name) return nullptr;
  for (; node; node = node->next) {
    if (node->name && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0) return node;
    if (xmlNodePtr found = QVXMLFindElementNamed(node->children, name)) return found;
  }
  return nullptr;
}

const xmlChar *QVXMLAttributeValue(xmlNodePtr element, const char *name) {
  if (!element || !name) return nullptr;
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    if (attribute->name && std::strcmp(reinterpret_cast<const char *>(attribute->name), name) == 0) {
      return attribute->children ? attribute->children->content : nullptr;
    }
  }
  return nullptr;
}
