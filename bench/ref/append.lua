-- Appending to one text, 200 000 times per round. Lua's strings are immutable, so `t = t ..
-- "ab"` would copy the whole text each time; the linear way there is a buffer of pieces.
local total = 0
for round = 1, 10 do
  local parts = {}
  for i = 1, 200000 do parts[i] = "ab" end
  local t = table.concat(parts)
  total = total + #t
end
print(total)
