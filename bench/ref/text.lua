-- Text building: join short texts into a growing text, measure it, start again.
local total = 0
for round = 1, 40000 do
  local t = ""
  for i = 1, 100 do t = t .. "ab" .. tostring(i) end
  total = total + #t
end
print(total)
