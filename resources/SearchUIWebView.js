// Search-hit marks inside a page: every case-insensitive occurrence of a text gets a span of its
// own, and every such span can be taken out again.

var uiWebview_SearchResultCount = 0;

function uiWebview_HighlightAllOccurencesOfStringForElement(element, keyword) {
  if (!element) return;
  if (element.nodeType == 3) {
    while (true) {
      var value = element.nodeValue;
      var index = value.toLowerCase().indexOf(keyword);
      if (index < 0) break;
      var span = document.createElement("span");
      span.appendChild(document.createTextNode(value.substr(index, keyword.length)));
      span.setAttribute("class", "uiWebviewHighlight");
      span.style.backgroundColor = "#FFFF8F";
      span.style.color = "black";
      var after = document.createTextNode(value.substr(index + keyword.length));
      element.deleteData(index, value.length - index);
      var next = element.nextSibling;
      element.parentNode.insertBefore(span, next);
      element.parentNode.insertBefore(after, next);
      element = after;
      uiWebview_SearchResultCount++;
    }
  } else if (element.nodeType == 1) {
    if (element.style.display == "none" || element.nodeName.toLowerCase() == "select" ||
        element.nodeName.toLowerCase() == "script" || element.nodeName.toLowerCase() == "style") return;
    for (var i = element.childNodes.length - 1; i >= 0; i--)
      uiWebview_HighlightAllOccurencesOfStringForElement(element.childNodes[i], keyword);
  }
}

function uiWebview_HighlightAllOccurencesOfString(keyword) {
  uiWebview_RemoveAllHighlights();
  if (!keyword) return;
  uiWebview_HighlightAllOccurencesOfStringForElement(document.body, keyword.toLowerCase());
}

function uiWebview_RemoveAllHighlightsForElement(element) {
  if (!element || element.nodeType != 1) return false;
  if (element.getAttribute("class") == "uiWebviewHighlight") {
    var text = element.removeChild(element.firstChild);
    element.parentNode.insertBefore(text, element);
    element.parentNode.removeChild(element);
    return true;
  }
  var normalize = false;
  for (var i = element.childNodes.length - 1; i >= 0; i--)
    if (uiWebview_RemoveAllHighlightsForElement(element.childNodes[i])) normalize = true;
  if (normalize) element.normalize();
  return false;
}

function uiWebview_RemoveAllHighlights() {
  uiWebview_SearchResultCount = 0;
  uiWebview_RemoveAllHighlightsForElement(document.body);
}
