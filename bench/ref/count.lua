-- Counting loop with arithmetic. The sum stays below 2^53, so doubles hold it exactly too;
-- it is printed modulo a prime to keep the line short and free of exponents.
local s = 0
local i = 0
while i < 60000000 do
  s = s + i * 2 - 1
  i = i + 1
end
print(s % 1000000007)
