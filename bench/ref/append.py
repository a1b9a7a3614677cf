# Appending to one text, 200 000 times per round. CPython resizes a local string in place for
# `t += ...` (at module level the name's dictionary entry would hold a second reference and
# every pass would copy), so the loop runs inside a function.
def build():
    t = ""
    for i in range(200000):
        t += "ab"
    return t


total = 0
for rnd in range(10):
    total = total + len(build())
print(total)
