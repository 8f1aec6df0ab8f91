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

// A board's token as the program writes one, with some fields replaced.
let serial = 0
const token = (fields) => {
  const key = (0xa0 + serial++).toString(16).padStart(16, '0')
  const doc = new Y.Doc()
  doc.transact(() => {
    const map = new Y.Map()
    const all = Object.assign({ k: 1, x: 10, y: 20, n: 1, c: 255, h: '', l: 0, s: 0 }, fields)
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
    const all = Object.assign({ o: 2, c: 0xffff, w: 2, d: 0, e: 1, p: [0, 0, 10, 10, 20, 0], l: 0 }, fields)
    for (const [key, value] of Object.entries(all)) if (value !== undefined) map.set(key, value)
    doc.getMap('drawings').set(key, put === undefined ? map : put)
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
  'coordinate-out-of-range': () => token({ x: 1e12 }),
  'coordinate-not-whole': () => token({ y: 0.5 }),
  'coordinate-as-text': () => token({ x: '12' }),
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
  'map-name-with-folder': () => {
    const doc = new Y.Doc()
    doc.getMap('board').set('map', '../../etc/passwd')
    return Y.encodeStateAsUpdate(doc)
  }
}

for (const [name, make] of Object.entries(rows)) {
  fs.writeFileSync(path.join(folder, name + '.bin'), message(make()))
}
console.log(Object.keys(rows).length)
