# tools: display
