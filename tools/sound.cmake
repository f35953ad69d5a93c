# tools: sound
