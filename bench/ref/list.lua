-- Fill and sum a list of 1000 numbers, many times.
local a = {}
local total = 0
for round = 1, 48000 do
  for i = 1, 1000 do a[i] = i * round end
  local s = 0
  for i = 1, 1000 do s = s + a[i] end
  total = total + s
end
print(total)
