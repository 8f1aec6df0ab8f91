// Writes the hostile room messages the live room's tests feed to a member: each file is one
// y-websocket sync message ("update") made by the real Yjs, as a hostile member of a room would
// send it through the server. Run with NODE_PATH at the system's Yjs packages:
//   NODE_PATH=/usr/share/nodejs node hostile.cjs OUTPUT_FOLDER
const fs = require('fs')
const path = require('path')
const Y = require('yjs')
const encoding = require('lib0/encoding')

const folder = process.argv[2]
fs.mkdirSync(folder, { recursive: true })

const message = update => {
  const encoder = encoding.createEncoder()
  encoding.writeVarUint(encoder, 0) // sync
  encoding.writeVarUint(encoder, 2) // update
  encoding.writeVarUint8Array(encoder, update)
  return encoding.toUint8Array(encoder)
}

// A step's key as the program makes them, and the field of a token's place in that step.
const stepKey = '00000000000005e1'
const place = '@' + stepKey

// A board's token as the program writes one, with some fields replaced.
let serial = 0
const token = (fields) => {
  const key = (0xa0 + serial++).toString(16).padStart(16, '0')
  const doc = new Y.Doc()
  doc.transact(() => {
    const map = new Y.Map()
    const all = Object.assign({ k: 1, n: 1, c: 255, h: '', l: 0, s: 0, [place]: [10, 20] }, fields)
    for (const [key, value] of Object.entries(all)) if (value !== undefined) map.set(key, value)
    doc.getMap('tokens').set(key, map)
  })
  return Y.encodeStateAsUpdate(doc)
}

// A drawing as the program writes one, with some fields replaced.
const drawing = (fields, put) => {
  const key = (0xd0 + serial++).toString(16).padStart(16, '0')
  const doc = new Y.Doc()
  doc.transact(() => {
    const map = new Y.Map()
    const all = Object.assign({ o: 2, c: 0xffff, w: 2, d: 0, e: 1, p: [0, 0, 10, 10, 20, 0], l: 0, [place]: true }, fields)
    for (const [key, value] of Object.entries(all)) if (value !== undefined) map.set(key, value)
    doc.getMap('drawings').set(key, put === undefined ? map : put)
  })
  return Y.encodeStateAsUpdate(doc)
}

// A step as the program writes one, with some fields replaced, or many steps.
const step = (fields, key = (0x5e00 + serial++).toString(16).padStart(16, '0'), put) => {
  const doc = new Y.Doc()
  doc.transact(() => {
    const map = new Y.Map()
    const all = Object.assign({ o: 1, t: 'Go' }, fields)
    for (const [key, value] of Object.entries(all)) if (value !== undefined) map.set(key, value)
    doc.getMap('steps').set(key, put === undefined ? map : put)
  })
  return Y.encodeStateAsUpdate(doc)
}
const steps = count => {
  const doc = new Y.Doc()
  doc.transact(() => {
    for (let i = 0; i < count; ++i) {
      const map = new Y.Map()
      map.set('o', i)
      map.set('t', '')
      doc.getMap('steps').set((0x7000 + i).toString(16).padStart(16, '0'), map)
    }
  })
  return Y.encodeStateAsUpdate(doc)
}

const rows = {
  // Refused before Yjs takes it.
  'huge-text': () => {
    const doc = new Y.Doc()
    const map = new Y.Map()
    doc.getMap('tokens').set('00000000000000ab', map)
    map.set('k', 2); map.set('x', 0); map.set('y', 0); map.set('l', 0); map.set('s', 0)
    map.set('t', 'x'.repeat(40 * 1024 * 1024))
    return Y.encodeStateAsUpdate(doc)
  },
  'millions-of-items': () => {
    const doc = new Y.Doc()
    const array = doc.getArray('tokens-list')
    const values = new Array(3000000).fill(7)
    array.insert(0, values)
    return Y.encodeStateAsUpdate(doc)
  },
  'many-values-in-a-field': () => {
    const doc = new Y.Doc()
    doc.getArray('tokens').insert(0, new Array(100000).fill(1))
    return Y.encodeStateAsUpdate(doc)
  },
  'text-type': () => {
    const doc = new Y.Doc()
    doc.getText('board').insert(0, 'not a board')
    return Y.encodeStateAsUpdate(doc)
  },
  'damaged-bytes': () => token({}).slice(0, 9),
  // Taken by Yjs, refused by the board.
  'coordinate-out-of-range': () => token({ [place]: [1e12, 20] }),
  'coordinate-not-whole': () => token({ [place]: [10, 0.5] }),
  'coordinate-as-text': () => token({ [place]: ['12', 20] }),
  'unknown-kind': () => token({ k: 9 }),
  'number-missing': () => token({ n: undefined }),
  'hint-as-number': () => token({ h: 5 }),
  'hint-with-nul': () => token({ h: 'a\u0000b' }),
  'hint-beyond-bytes': () => token({ h: 'snow \u2603' }),
  'order-not-a-number': () => token({ l: 'first' }),
  'token-not-a-map': () => {
    const doc = new Y.Doc()
    doc.getMap('tokens').set('00000000000000ac', 42)
    return Y.encodeStateAsUpdate(doc)
  },
  'drawing-width-beyond': () => drawing({ w: 17 }),
  'drawing-width-none': () => drawing({ w: 0 }),
  'drawing-width-wrapping-a-byte': () => drawing({ w: 257 }),
  'drawing-unknown-tool': () => drawing({ o: 4 }),
  'drawing-unknown-end': () => drawing({ e: 3 }),
  'drawing-colour-beyond': () => drawing({ c: 0x1000000 }),
  'drawing-arrow-of-three-points': () => drawing({ o: 1 }),
  'drawing-of-one-point': () => drawing({ p: [1, 2] }),
  'drawing-half-a-point': () => drawing({ p: [1, 2, 3, 4, 5] }),
  'drawing-coordinate-out-of-range': () => drawing({ p: [0, 0, 3e9, 0] }),
  'drawing-coordinate-not-whole': () => drawing({ p: [0, 0.5, 1, 1] }),
  'drawing-points-as-text': () => drawing({ p: '0,0,1,1' }),
  'drawing-too-many-points': () => drawing({ p: new Array(2 * 100001).fill(3) }),
  'drawing-not-a-map': () => drawing({}, 5),
  'typed-text-with-nul': () => token({ u: 'a\u0000b' }),
  'typed-text-as-a-map': () => token({ u: { text: 'x' } }),
  'typed-text-as-number': () => token({ u: 7 }),
  'bytes-in-a-token': () => token({ h: new Uint8Array([1, 2, 3]) }),
  // Steps.
  'steps-over-what-a-room-holds': () => steps(2001),
  'step-title-too-long': () => step({ t: 'x'.repeat(201) }),
  'step-title-too-long-in-bytes': () => step({ t: '\u00e9'.repeat(101) }),
  'step-title-of-two-lines': () => step({ t: 'Go\nnow' }),
  'step-title-with-nul': () => step({ t: 'Go\u0000' }),
  'step-title-with-a-return': () => step({ t: 'Go\r' }),
  'step-title-as-number': () => step({ t: 7 }),
  'step-order-as-text': () => step({ o: 'first' }),
  'step-order-missing': () => step({ o: undefined }),
  'step-not-a-map': () => step({}, undefined, 5),
  'step-of-a-malformed-key': () => step({}, '../steps'),
  'place-as-number': () => token({ [place]: 5 }),
  'place-of-three-numbers': () => token({ [place]: [1, 2, 3] }),
  'place-beyond-a-file': () => token({ [place]: [0, 3e9] }),
  'place-naming-no-step': () => token({ '@nostep': [1, 2] }),
  'places-of-an-unknown-token': () => {
    const doc = new Y.Doc()
    const map = new Y.Map()
    doc.getMap('tokens').set('00000000000000ad', map)
    map.set(place, [1, 2])
    return Y.encodeStateAsUpdate(doc)
  },
  'drawing-shown-as-number': () => drawing({ [place]: 1 }),
  'drawing-shown-as-false': () => drawing({ [place]: false }),
  'map-name-with-folder': () => {
    const doc = new Y.Doc()
    doc.getMap('board').set('map', '../../etc/passwd')
    return Y.encodeStateAsUpdate(doc)
  }
}

for (const [name, make] of Object.entries(rows)) {
  fs.writeFileSync(path.join(folder, name + '.bin'), message(make()))
}

// And one board of two steps as another program that follows docs/live-board.md writes it: the
// steps "Setup" and "Go"; a player at (100, 50), then at (300, 60); a label shown in the first
// step only; a route shown in the second only.
const good = new Y.Doc()
const setup = '00000000000005a1'
const go = '00000000000005a2'
good.transact(() => {
  good.getMap('board').set('map', 'HARBOUR')
  const map = (root, key, fields) => {
    const item = new Y.Map()
    for (const [field, value] of Object.entries(fields)) item.set(field, value)
    good.getMap(root).set(key, item)
  }
  map('steps', go, { o: 1, t: 'Go' })
  map('steps', setup, { o: 0, t: 'Setup' })
  map('tokens', '00000000000000b1', { k: 1, n: 1, c: 255, h: 'go', l: 0, s: 0, ['@' + setup]: [100, 50], ['@' + go]: [300, 60] })
  map('tokens', '00000000000000b2', { k: 2, t: 'A\r\n', l: 1, s: 1, ['@' + setup]: [5, 6] })
  map('drawings', '00000000000000d1', { o: 2, c: 0xffff, w: 4, d: 1, e: 2, p: [10, 20, -30, 40, 50, 60], l: 0, ['@' + go]: true })
})
fs.writeFileSync(path.join(folder, 'board-of-steps.good'), message(Y.encodeStateAsUpdate(good)))

// Presence as another member's awareness carries it, in that board's first step: a pointer with a
// new disc dragged from the palette, and one whose new token no board takes, under a name longer
// than a pointer shows.
const awarenessProtocol = require('y-protocols/awareness')
const presence = state => {
  const awareness = new awarenessProtocol.Awareness(new Y.Doc())
  awareness.setLocalState(state)
  const encoder = encoding.createEncoder()
  encoding.writeVarUint(encoder, 1) // awareness
  encoding.writeVarUint8Array(encoder,
    awarenessProtocol.encodeAwarenessUpdate(awareness, [awareness.clientID]))
  awareness.destroy()
  return encoding.toUint8Array(encoder)
}
fs.writeFileSync(path.join(folder, 'placing-a-disc.presence'), presence({
  user: { name: 'anna' },
  pointer: { x: 120, y: 80, step: setup, placing: { k: 1, n: 3, c: 255, h: '', u: '', l: 0, s: 0 } }
}))
fs.writeFileSync(path.join(folder, 'placing-no-token.presence'), presence({
  user: { name: 'x'.repeat(200) },
  pointer: { x: 7, y: 9, step: setup, placing: { k: 99, t: 'a\u0000b', l: 0, s: 0 } }
}))
console.log(Object.keys(rows).length)
