// SPDX-License-Identifier: UNLICENSED
pragma solidity 0.8.28;

import {P256} from "@openzeppelin/contracts/utils/cryptography/P256.sol";
import {Math} from "@openzeppelin/contracts/utils/math/Math.sol";

interface IERC20Balance {
    function balanceOf(address holder) external view returns (uint256);
}

interface IV2Factory {
    function getPair(address a, address b) external view returns (address);
}

interface IV2Pair {
    function token0() external view returns (address);
    function getReserves() external view returns (uint112, uint112, uint32);
    function price0CumulativeLast() external view returns (uint256);
    function price1CumulativeLast() external view returns (uint256);
    function swap(uint256 out0, uint256 out1, address to, bytes calldata data) external;
}

interface IV3Factory {
    function getPool(address a, address b, uint24 fee) external view returns (address);
}

interface IV3Pool {
    function token0() external view returns (address);
    function observe(uint32[] calldata secondsAgos) external view returns (int56[] memory, uint160[] memory);
    function swap(address recipient, bool zeroForOne, int256 amountSpecified, uint160 priceLimit, bytes calldata data)
        external
        returns (int256, int256);
}

/// The trader's trading vault: holds wrapped native coin and the tokens bought with it, and lets
/// the keeper buy only inside the limits, with every buy co-signed by a P-256 key, and sell only
/// back to the wrapped coin. Tightening takes effect at once; anything looser waits `delay`.
contract QuarvenixVault {
    struct Limits {
        uint128 perBuy;
        uint128 perDay;
        uint32 buysPerDay;
        uint32 gap;
        uint32 open;
        uint16 exitSlipBps;
    }

    struct Attestation {
        address token;
        uint8 venue;
        address pool;
        uint256 maxIn;
        uint256 minOut;
        uint64 expiry;
        uint64 nonce;
        bytes32 policyHash;
        bytes32 commit;
    }

    struct Change {
        uint64 eta;
        bool byOwner;
        bytes detail;
    }

    /// A party's reading of the pool a token is held in: the pool's running sum of its price
    /// over time (V2: the price cumulative; V3: the tick cumulative) as of the mark's block.
    struct Mark {
        address pool;
        uint64 at;
        uint256 cumulative;
    }

    error NotAllowed();
    error Paused();
    error CosignerMissing();
    error Expired();
    error NonceUsed();
    error WrongPolicy();
    error NotAToken();
    error BadVenue();
    error NotThePool();
    error OverBuyCap();
    error OverDayCap();
    error TooManyBuys();
    error TooSoon();
    error TooManyOpen();
    error TooLittle();
    error UnderFloor();
    error OwnersItem();
    error NothingQueued();
    error TooEarly();
    error TooLate();
    error NotTighter();
    error BadValue();
    error OverpaidCallback();

    uint8 private constant UNISWAP_V2 = 1;
    uint8 private constant UNISWAP_V3 = 2;

    uint8 private constant POLICY = 0;
    uint8 private constant COSIGNER = 1;
    uint8 private constant KEEPER = 2;
    uint8 private constant DELAY = 3;
    uint8 private constant WITHDRAW = 4;
    uint8 private constant UNPAUSE = 5;

    /// A queued change that is not executed within this long after it came due lapses, so an
    /// old approval cannot be used long after the reason for it.
    uint256 private constant WINDOW = 172800;
    /// The longest delay, so that a raised delay can never lock the owner's funds for good.
    uint256 private constant LONGEST_DELAY = 30 days;
    uint256 private constant BPS = 10000;
    /// How long a mark serves the keeper's exits: the floor is the average since the mark, so
    /// an old one would average prices long gone.
    uint256 private constant MARK_LIFE = 1 hours;
    int24 private constant HIGHEST_TICK = 887272;

    bytes32 private constant DOMAIN_TYPE =
        keccak256("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)");
    bytes32 private constant ATTESTATION_TYPE = keccak256(
        "Attestation(address token,uint8 venue,address pool,uint256 maxIn,uint256 minOut,uint64 expiry,uint64 nonce,bytes32 policyHash,bytes32 commit)"
    );
    bytes32 private constant NAME_HASH = keccak256("QuarvenixVault");
    bytes32 private constant VERSION_HASH = keccak256("1");

    uint160 private constant LOWEST_PRICE = 4295128740;
    uint160 private constant HIGHEST_PRICE = 1461446703485210103287273052203988822378723970341;

    address public immutable owner;
    address public immutable weth;
    address public immutable v2Factory;
    address public immutable v3Factory;

    address public keeper;
    bytes32 public cosignerX;
    bytes32 public cosignerY;
    bytes32 public policyHash;
    Limits private _limits;
    uint64 public delay;
    uint64 public pausedUntil;
    uint64 public lastBuyAt;
    uint64 public openCount;
    uint64 private _day;
    uint32 private _buys;
    uint128 private _spent;

    /// The pool each held token was last bought in; zero once the vault holds none of it.
    mapping(address => address) public poolOf;
    mapping(uint64 => bool) private _nonceUsed;
    mapping(uint8 => Change) private _pending;
    mapping(address => Mark) private _marks;

    // The one swap in flight, which alone may ask for payment, and for at most `_swapMax`.
    address private _swapPool;
    address private _swapIn;
    uint256 private _swapMax;
    uint256 private _entered = 1;

    modifier once() {
        if (_entered != 1) revert NotAllowed();
        _entered = 2;
        _;
        _entered = 1;
    }

    constructor(
        address owner_,
        address weth_,
        address v2Factory_,
        address v3Factory_,
        address keeper_,
        bytes32 cosignerX_,
        bytes32 cosignerY_,
        bytes32 policyHash_,
        Limits memory limits_,
        uint64 delay_
    ) {
        if (owner_ == address(0) || weth_.code.length == 0) revert BadValue();
        if (delay_ > LONGEST_DELAY || limits_.exitSlipBps > BPS) revert BadValue();
        if ((cosignerX_ != 0 || cosignerY_ != 0) && !P256.isValidPublicKey(cosignerX_, cosignerY_)) revert BadValue();
        owner = owner_;
        weth = weth_;
        v2Factory = v2Factory_;
        v3Factory = v3Factory_;
        keeper = keeper_;
        cosignerX = cosignerX_;
        cosignerY = cosignerY_;
        policyHash = policyHash_;
        _limits = limits_;
        delay = delay_;
    }

    // Reads.

    function limits() external view returns (Limits memory) {
        return _limits;
    }

    /// What the vault spent on buys today (UTC days of the chain's clock).
    function spentToday() external view returns (uint128) {
        return _day == _today() ? _spent : 0;
    }

    function buysToday() external view returns (uint32) {
        return _day == _today() ? _buys : 0;
    }

    /// Words: the kind, the due time (0: nothing queued), 1 when the owner queued it, the
    /// detail's length in bytes, then the detail's words.
    function pending(uint8 kind) external view {
        Change storage change = _pending[kind];
        bytes memory out =
            bytes.concat(abi.encode(kind, change.eta, change.byOwner, change.detail.length), change.detail);
        assembly {
            return(add(out, 32), mload(out))
        }
    }

    /// The wrapped coin that `amount` of `token` is worth at the pool's spot price.
    function spotValue(uint8 venue, address pool, address token, uint256 amount) public view returns (uint256) {
        _checkPool(venue, pool, token);
        address token0 = IV2Pair(pool).token0();
        if (venue == UNISWAP_V2) {
            (uint256 reserve0, uint256 reserve1,) = IV2Pair(pool).getReserves();
            (uint256 own, uint256 other) = token == token0 ? (reserve0, reserve1) : (reserve1, reserve0);
            return own == 0 ? 0 : Math.mulDiv(amount, other, own);
        }
        (bool ok, bytes memory reply) = pool.staticcall(abi.encodeWithSignature("slot0()"));
        if (!ok || reply.length < 32) revert NotThePool();
        uint256 root = abi.decode(reply, (uint256));
        if (root == 0) return 0;
        if (token == token0) return Math.mulDiv(Math.mulDiv(amount, root, 1 << 96), root, 1 << 96);
        return Math.mulDiv(Math.mulDiv(amount, 1 << 96, root), 1 << 96, root);
    }

    // The keeper's policy.

    function tighten(Limits calldata next) external {
        _onlyParty();
        Limits memory now_ = _limits;
        if (
            next.perBuy > now_.perBuy || next.perDay > now_.perDay || next.buysPerDay > now_.buysPerDay
                || next.gap < now_.gap || next.open > now_.open || next.exitSlipBps > now_.exitSlipBps
        ) revert NotTighter();
        _limits = next;
    }

    function pause(uint64 until) external {
        _onlyParty();
        if (until <= pausedUntil || until <= block.timestamp) revert NotTighter();
        pausedUntil = until;
    }

    function raiseDelay(uint64 seconds_) external {
        if (msg.sender != owner) revert NotAllowed();
        if (seconds_ <= delay) revert NotTighter();
        if (seconds_ > LONGEST_DELAY) revert BadValue();
        delay = seconds_;
    }

    function revokeKeeper() external {
        _onlyParty();
        keeper = address(0);
    }

    function revokeCosigner() external {
        _onlyParty();
        cosignerX = 0;
        cosignerY = 0;
    }

    /// The keeper may queue a policy or the end of a pause; everything else is the owner's.
    function queue(uint8 kind, bytes calldata detail) external {
        bool byOwner = msg.sender == owner;
        if (!byOwner && msg.sender != keeper) revert NotAllowed();
        if (kind > UNPAUSE) revert BadValue();
        if (!byOwner && kind != POLICY && kind != UNPAUSE) revert NotAllowed();
        Change storage change = _pending[kind];
        // An owner's change that lapsed can never run: it no longer holds the keeper's queue.
        if (!byOwner && change.eta != 0 && change.byOwner && block.timestamp <= uint256(change.eta) + WINDOW) {
            revert OwnersItem();
        }
        _checkDetail(kind, detail);
        change.eta = uint64(block.timestamp + delay);
        change.byOwner = byOwner;
        change.detail = detail;
    }

    function cancel(uint8 kind) external {
        bool byOwner = msg.sender == owner;
        if (!byOwner && msg.sender != keeper) revert NotAllowed();
        Change storage change = _pending[kind];
        if (change.eta == 0) revert NothingQueued();
        if (!byOwner && change.byOwner) revert OwnersItem();
        delete _pending[kind];
    }

    function execute(uint8 kind) external once {
        _onlyParty();
        Change memory change = _pending[kind];
        if (change.eta == 0) revert NothingQueued();
        if (block.timestamp < change.eta) revert TooEarly();
        if (block.timestamp > uint256(change.eta) + WINDOW) revert TooLate();
        delete _pending[kind];
        bytes memory detail = change.detail;
        if (kind == POLICY) {
            (policyHash, _limits) = abi.decode(detail, (bytes32, Limits));
        } else if (kind == COSIGNER) {
            (cosignerX, cosignerY) = abi.decode(detail, (bytes32, bytes32));
        } else if (kind == KEEPER) {
            keeper = abi.decode(detail, (address));
        } else if (kind == DELAY) {
            delay = abi.decode(detail, (uint64));
        } else if (kind == UNPAUSE) {
            pausedUntil = abi.decode(detail, (uint64));
        } else {
            (address asset, uint256 amount) = abi.decode(detail, (address, uint256));
            if (asset == address(0)) {
                // Native coin can reach the vault only when forced in (a self-destructing
                // contract, a block reward); the owner takes it out like any other asset.
                (bool ok,) = owner.call{value: amount}("");
                if (!ok) revert BadValue();
            } else {
                _pay(asset, owner, amount);
                _settle(asset);
            }
        }
    }

    // Trading.

    function buy(Attestation calldata a, bytes32 r, bytes32 s) external once {
        if (msg.sender != keeper) revert NotAllowed();
        if (block.timestamp < pausedUntil) revert Paused();
        if (cosignerX == 0 && cosignerY == 0) revert CosignerMissing();
        if (block.timestamp > a.expiry) revert Expired();
        if (_nonceUsed[a.nonce]) revert NonceUsed();
        if (a.policyHash != policyHash) revert WrongPolicy();
        if (a.venue != UNISWAP_V2 && a.venue != UNISWAP_V3) revert BadVenue();
        if (a.token == weth || a.token.code.length == 0) revert NotAToken();

        Limits memory l = _limits;
        if (a.maxIn == 0) revert BadValue();
        if (a.maxIn > l.perBuy) revert OverBuyCap();
        uint64 today = _today();
        uint256 spent = _day == today ? _spent : 0;
        uint32 buys = _day == today ? _buys : 0;
        if (spent + a.maxIn > l.perDay) revert OverDayCap();
        if (buys >= l.buysPerDay) revert TooManyBuys();
        if (lastBuyAt != 0 && block.timestamp < uint256(lastBuyAt) + l.gap) revert TooSoon();
        bool fresh = poolOf[a.token] == address(0);
        if (fresh && openCount >= l.open) revert TooManyOpen();

        // Every counter and the nonce are written before any call leaves the vault, the signature
        // check's precompile calls included; a refusal further on undoes them with the rest of
        // the transaction.
        _nonceUsed[a.nonce] = true;
        _day = today;
        _spent = uint128(spent + a.maxIn);
        _buys = buys + 1;
        lastBuyAt = uint64(block.timestamp);
        if (fresh) openCount += 1;
        poolOf[a.token] = a.pool;

        if (!P256.verify(sha256(abi.encode(_digest(a))), r, s, cosignerX, cosignerY)) revert CosignerMissing();
        _checkPool(a.venue, a.pool, a.token);
        uint256 cash = IERC20Balance(weth).balanceOf(address(this));
        if (cash < a.maxIn) revert BadValue();
        uint256 held = IERC20Balance(a.token).balanceOf(address(this));
        _swap(a.venue, a.pool, weth, a.maxIn);
        if (IERC20Balance(a.token).balanceOf(address(this)) < held + a.minOut) revert TooLittle();
        uint256 paid = cash - IERC20Balance(weth).balanceOf(address(this));
        if (paid > a.maxIn) revert OverpaidCallback();
        // The day counts what was paid: a V3 swap may stop short of the whole amount.
        _spent = uint128(spent + paid);
    }

    /// The keeper's reading of the pool a token is held in, which its next exit (in a later
    /// block, within the hour) values the holding by.
    function mark(address token, uint8 venue) external {
        _onlyParty();
        address pool = poolOf[token];
        if (pool == address(0)) revert NotThePool();
        _checkPool(venue, pool, token);
        _marks[token] = Mark(pool, uint64(block.timestamp), _cumulative(venue, pool, token));
    }

    /// Sells back to the wrapped coin only, for at least `minOut`. The keeper sells only through
    /// the pool the token was bought in, for no less than the pool's average price since its
    /// mark allows, less the exit slippage: no trade in the exit's own block moves that floor,
    /// nor does a pool of a stranger's making. The owner may sell through any pool of the
    /// factories, at the spot floor, or take the tokens out after the delay.
    function exit(address token, uint8 venue, address pool, uint256 amount, uint256 minOut) external once {
        _onlyParty();
        if (venue != UNISWAP_V2 && venue != UNISWAP_V3) revert BadVenue();
        if (token == weth || token.code.length == 0) revert NotAToken();
        _checkPool(venue, pool, token);
        if (amount == 0 || amount > IERC20Balance(token).balanceOf(address(this))) revert BadValue();
        uint256 value;
        if (msg.sender == owner) {
            value = spotValue(venue, pool, token, amount);
        } else {
            if (pool != poolOf[token]) revert NotThePool();
            Mark memory m = _marks[token];
            if (m.pool != pool || block.timestamp > uint256(m.at) + MARK_LIFE) revert TooLate();
            if (block.timestamp == m.at) revert TooEarly();
            value = _averageValue(venue, pool, token, amount, m);
        }
        uint256 floor = value * (BPS - _limits.exitSlipBps) / BPS;
        uint256 cash = IERC20Balance(weth).balanceOf(address(this));
        _swap(venue, pool, token, amount);
        uint256 got = IERC20Balance(weth).balanceOf(address(this)) - cash;
        if (got < minOut) revert TooLittle();
        if (got < floor) revert UnderFloor();
        _settleExit(token, venue, pool);
    }

    function uniswapV3SwapCallback(int256 delta0, int256 delta1, bytes calldata) external {
        if (_swapPool == address(0) || msg.sender != _swapPool) revert NotAllowed();
        int256 owed = delta0 > 0 ? delta0 : delta1;
        if (owed <= 0 || uint256(owed) > _swapMax) revert OverpaidCallback();
        _swapMax = 0;
        _pay(_swapIn, msg.sender, uint256(owed));
    }

    // Inner working.

    function _onlyParty() private view {
        if (msg.sender != keeper && msg.sender != owner) revert NotAllowed();
    }

    function _today() private view returns (uint64) {
        return uint64(block.timestamp / 1 days);
    }

    function _digest(Attestation calldata a) private view returns (bytes32) {
        bytes32 domain = keccak256(abi.encode(DOMAIN_TYPE, NAME_HASH, VERSION_HASH, block.chainid, address(this)));
        bytes32 item = keccak256(
            abi.encode(
                ATTESTATION_TYPE, a.token, a.venue, a.pool, a.maxIn, a.minOut, a.expiry, a.nonce, a.policyHash, a.commit
            )
        );
        return keccak256(abi.encodePacked(hex"1901", domain, item));
    }

    function _checkDetail(uint8 kind, bytes calldata detail) private pure {
        uint256 size = kind == POLICY ? 224 : (kind == COSIGNER || kind == WITHDRAW) ? 64 : 32;
        if (detail.length != size) revert BadValue();
        if (kind == POLICY) {
            (, uint256 perBuy, uint256 perDay, uint256 buys, uint256 gap, uint256 open, uint256 slip) =
                abi.decode(detail, (bytes32, uint256, uint256, uint256, uint256, uint256, uint256));
            if (
                perBuy > type(uint128).max || perDay > type(uint128).max || buys > type(uint32).max
                    || gap > type(uint32).max || open > type(uint32).max || slip > BPS
            ) revert BadValue();
        } else if (kind == COSIGNER) {
            (bytes32 x, bytes32 y) = abi.decode(detail, (bytes32, bytes32));
            if (!P256.isValidPublicKey(x, y)) revert BadValue();
        } else if (kind == KEEPER || kind == WITHDRAW) {
            // A withdrawal of the zero address takes out native coin.
            uint256 party = abi.decode(detail[:32], (uint256));
            if ((kind == KEEPER && party == 0) || party > type(uint160).max) revert BadValue();
        } else {
            uint256 value = abi.decode(detail, (uint256));
            if (value > type(uint64).max || (kind == DELAY && value > LONGEST_DELAY)) revert BadValue();
        }
    }

    /// Only the factory's own pool of the token against the wrapped coin passes.
    function _checkPool(uint8 venue, address pool, address token) private view {
        address genuine;
        if (venue == UNISWAP_V2) {
            genuine = IV2Factory(v2Factory).getPair(token, weth);
        } else if (venue == UNISWAP_V3) {
            (bool ok, bytes memory reply) = pool.staticcall(abi.encodeWithSignature("fee()"));
            if (!ok || reply.length < 32) revert NotThePool();
            uint256 fee = abi.decode(reply, (uint256));
            if (fee > type(uint24).max) revert NotThePool();
            genuine = IV3Factory(v3Factory).getPool(token, weth, uint24(fee));
        } else {
            revert BadVenue();
        }
        if (genuine == address(0) || genuine != pool) revert NotThePool();
    }

    function _swap(uint8 venue, address pool, address tokenIn, uint256 amountIn) private {
        address token0 = IV2Pair(pool).token0();
        bool inFirst = tokenIn == token0;
        if (venue == UNISWAP_V2) {
            (uint256 reserve0, uint256 reserve1,) = IV2Pair(pool).getReserves();
            (uint256 reserveIn, uint256 reserveOut) = inFirst ? (reserve0, reserve1) : (reserve1, reserve0);
            _pay(tokenIn, pool, amountIn);
            // What reached the pair, which a token taking a fee on transfer makes less.
            uint256 arrived = IERC20Balance(tokenIn).balanceOf(pool) - reserveIn;
            uint256 out = arrived * 997 * reserveOut / (reserveIn * 1000 + arrived * 997);
            if (out == 0) revert TooLittle();
            IV2Pair(pool).swap(inFirst ? 0 : out, inFirst ? out : 0, address(this), "");
        } else {
            if (amountIn > uint256(type(int256).max)) revert BadValue();
            _swapPool = pool;
            _swapIn = tokenIn;
            _swapMax = amountIn;
            IV3Pool(pool).swap(address(this), inFirst, int256(amountIn), inFirst ? LOWEST_PRICE : HIGHEST_PRICE, "");
            _swapPool = address(0);
            _swapIn = address(0);
            _swapMax = 0;
        }
    }

    /// A transfer of the vault's own tokens; a token that answers nothing counts as paid, one
    /// that answers false or fails does not.
    function _pay(address token, address to, uint256 amount) private {
        if (token.code.length == 0) revert BadValue();
        (bool ok, bytes memory reply) = token.call(abi.encodeWithSignature("transfer(address,uint256)", to, amount));
        if (!ok || (reply.length != 0 && !abi.decode(reply, (bool)))) revert BadValue();
    }

    /// A token the vault no longer holds stops counting as open.
    function _settle(address token) private {
        if (poolOf[token] == address(0)) return;
        if (IERC20Balance(token).balanceOf(address(this)) != 0) return;
        _close(token);
    }

    /// After a sale, a rest that the pool would give nothing for counts as none: dust sent in
    /// by anyone must not hold the token's open slot.
    function _settleExit(address token, uint8 venue, address pool) private {
        if (poolOf[token] == address(0)) return;
        uint256 left = IERC20Balance(token).balanceOf(address(this));
        if (left != 0 && _proceeds(venue, pool, token, left) != 0) return;
        _close(token);
    }

    function _close(address token) private {
        poolOf[token] = address(0);
        delete _marks[token];
        openCount -= 1;
    }

    /// What selling `amount` would bring: the pair's own formula on V2, the spot value on V3.
    function _proceeds(uint8 venue, address pool, address token, uint256 amount) private view returns (uint256) {
        if (venue != UNISWAP_V2) return spotValue(venue, pool, token, amount);
        (uint256 reserve0, uint256 reserve1,) = IV2Pair(pool).getReserves();
        (uint256 reserveIn, uint256 reserveOut) =
            token == IV2Pair(pool).token0() ? (reserve0, reserve1) : (reserve1, reserve0);
        return Math.mulDiv(amount * 997, reserveOut, reserveIn * 1000 + amount * 997);
    }

    /// The pool's running price sum for the token as of this block. Trades earlier in the same
    /// block do not count: on V2 the pair adds the price of the block before at the first trade
    /// of a block, and the reserves stand for a price only while no trade moved them in it; V3
    /// writes its observation before the block's first swap moves the tick.
    function _cumulative(uint8 venue, address pool, address token) private view returns (uint256) {
        bool first = token == IV2Pair(pool).token0();
        if (venue == UNISWAP_V2) {
            (uint112 reserve0, uint112 reserve1, uint32 last) = IV2Pair(pool).getReserves();
            uint256 sum = first ? IV2Pair(pool).price0CumulativeLast() : IV2Pair(pool).price1CumulativeLast();
            unchecked {
                uint32 elapsed = uint32(block.timestamp) - last;
                if (elapsed != 0 && reserve0 != 0 && reserve1 != 0) {
                    uint256 price = first
                        ? (uint256(reserve1) << 112) / reserve0
                        : (uint256(reserve0) << 112) / reserve1;
                    sum += price * elapsed;
                }
            }
            return sum;
        }
        uint32[] memory ago = new uint32[](1);
        (int56[] memory ticks,) = IV3Pool(pool).observe(ago);
        return uint256(int256(ticks[0]));
    }

    /// The wrapped coin `amount` of `token` is worth at the pool's average price since the mark.
    function _averageValue(uint8 venue, address pool, address token, uint256 amount, Mark memory m)
        private
        view
        returns (uint256)
    {
        uint256 elapsed = block.timestamp - m.at;
        uint256 now_ = _cumulative(venue, pool, token);
        if (venue == UNISWAP_V2) {
            uint256 price;
            unchecked {
                price = (now_ - m.cumulative) / elapsed;
            }
            return Math.mulDiv(amount, price, 1 << 112);
        }
        int256 moved = int256(now_) - int256(m.cumulative);
        int256 tick = moved / int256(elapsed);
        if (moved < 0 && moved % int256(elapsed) != 0) tick -= 1;
        uint256 root = _rootAtTick(tick);
        if (token == IV3Pool(pool).token0()) return Math.mulDiv(Math.mulDiv(amount, root, 1 << 96), root, 1 << 96);
        return Math.mulDiv(Math.mulDiv(amount, 1 << 96, root), 1 << 96, root);
    }

    /// sqrt(1.0001^tick) as a Q64.96 number: the product of the powers of sqrt(1.0001) that
    /// the tick's bits name, each 2^128 / sqrt(1.0001)^(2^i) rounded down, inverted for a
    /// positive tick.
    function _rootAtTick(int256 tick) private pure returns (uint256) {
        uint256 a = tick < 0 ? uint256(-tick) : uint256(tick);
        if (a > uint256(int256(HIGHEST_TICK))) revert NotThePool();
        uint256 r = a & 0x1 != 0 ? 0xfffcb933bd6fad37aa2d162d1a594001 : 1 << 128;
        if (a & 0x2 != 0) r = (r * 0xfff97272373d413259a46990580e2139) >> 128;
        if (a & 0x4 != 0) r = (r * 0xfff2e50f5f656932ef12357cf3c7fdcb) >> 128;
        if (a & 0x8 != 0) r = (r * 0xffe5caca7e10e4e61c3624eaa0941ccf) >> 128;
        if (a & 0x10 != 0) r = (r * 0xffcb9843d60f6159c9db58835c926643) >> 128;
        if (a & 0x20 != 0) r = (r * 0xff973b41fa98c081472e6896dfb254bf) >> 128;
        if (a & 0x40 != 0) r = (r * 0xff2ea16466c96a3843ec78b326b52860) >> 128;
        if (a & 0x80 != 0) r = (r * 0xfe5dee046a99a2a811c461f1969c3052) >> 128;
        if (a & 0x100 != 0) r = (r * 0xfcbe86c7900a88aedcffc83b479aa3a3) >> 128;
        if (a & 0x200 != 0) r = (r * 0xf987a7253ac413176f2b074cf7815e53) >> 128;
        if (a & 0x400 != 0) r = (r * 0xf3392b0822b70005940c7a398e4b70f2) >> 128;
        if (a & 0x800 != 0) r = (r * 0xe7159475a2c29b7443b29c7fa6e889d8) >> 128;
        if (a & 0x1000 != 0) r = (r * 0xd097f3bdfd2022b8845ad8f792aa5825) >> 128;
        if (a & 0x2000 != 0) r = (r * 0xa9f746462d870fdf8a65dc1f90e061e4) >> 128;
        if (a & 0x4000 != 0) r = (r * 0x70d869a156d2a1b890bb3df62baf32f6) >> 128;
        if (a & 0x8000 != 0) r = (r * 0x31be135f97d08fd981231505542fcfa5) >> 128;
        if (a & 0x10000 != 0) r = (r * 0x9aa508b5b7a84e1c677de54f3e99bc8) >> 128;
        if (a & 0x20000 != 0) r = (r * 0x5d6af8dedb81196699c329225ee604) >> 128;
        if (a & 0x40000 != 0) r = (r * 0x2216e584f5fa1ea926041bedfe97) >> 128;
        if (a & 0x80000 != 0) r = (r * 0x48a170391f7dc42444e8fa2) >> 128;
        if (tick > 0) r = type(uint256).max / r;
        return (r >> 32) + (r % (1 << 32) == 0 ? 0 : 1);
    }
}
